#pragma once

#include "options.h"

#include <QTextStream>

#include <vector>

namespace vedolan::cli {

// The options of "calc".
const std::vector<OptionSpec> &calcOptions();

// "calc ORDER.json [--json RESULT.json] [--report REPORT.rtf|.txt] [--maps DIR] ..."
int calc(const QString &databaseFolder, const ParsedOptions &args, QTextStream &out,
         QTextStream &err);

} // namespace vedolan::cli
