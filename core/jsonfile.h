#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vedolan {

// A file holding one JSON object. A file that cannot be read is refused with the reading's
// error, one that is no JSON object with the file's name and what is wrong.
std::optional<QJsonObject> readJsonObjectFile(const QString &file, QString *error);

} // namespace vedolan
