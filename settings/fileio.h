#pragma once

#include <QByteArray>
#include <QString>

namespace vedolan {

// Writes a whole file at once: a failed write leaves the old file as it was. On failure the
// error names the file: "Не удалось записать файл "<path>": <reason>".
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error);

} // namespace vedolan
