#pragma once

#include <QStringList>
#include <QTextStream>

namespace vedolan::cli {

// "calc ORDER.json [--json RESULT.json] [--report REPORT.rtf|.txt] [--threads N]"
int calc(const QString &databaseFolder, QStringList args, QTextStream &out, QTextStream &err);

} // namespace vedolan::cli
