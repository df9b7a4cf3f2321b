/*
 * Reads a whole file and parses it as JSON, returning its top-level object, or nullopt with a
 * message in error.
 */
#include "jsonfile.h"

#include "messages.h"
#include "settings/fileio.h"

#include <QJsonDocument>

namespace vedolan {

std::optional<QJsonObject> readJsonObjectFile(const QString &file, QString *error)
{
    const std::optional<QByteArray> json = readWholeFile(file, error);
    if (!json)
        return std::nullopt;
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &parsed);
    // Valid JSON that is an array or a scalar has no parse error, so the message then says an
    // object was expected.
    if (!doc.isObject()) {
        *error = file + QStringLiteral(": ") +
                 (parsed.error != QJsonParseError::NoError ? parsed.errorString()
                                                           : msg::expectedObject());
        return std::nullopt;
    }
    return doc.object();
}

} // namespace vedolan
