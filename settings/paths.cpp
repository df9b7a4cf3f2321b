/*
 * Derives the program's file locations from the XDG folders given by QStandardPaths, plus two
 * environment variables. databaseLocation() resolves in order: $VEDOLAN_DB, then "DBLocation" read
 * through machineValue(), then the default folder. A value that looks like a URI is passed on
 * trimmed; anything else is cleaned as a path.
 */
#include "paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace vedolan::paths {

namespace {
// The leading slash lets this be appended directly to a folder path.
const QString kConfigName = QStringLiteral("/Bremvald/Vedolan.6.conf");
}

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Ведолан 6");
}

QString settingsFile()
{
    return settingsFolder() + QStringLiteral("/settings.ini");
}

QString userConfigFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + kConfigName;
}

QString systemConfigFile()
{
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // With XDG_CONFIG_DIRS="/opt/a::/opt/b" this gives "/opt/a"; an unset or empty variable gives
    // an empty string.
    const QString first = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return (first.isEmpty() ? QStringLiteral("/etc/xdg") : first) + kConfigName;
}

QString defaultDatabaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Bremvald/Vedolan.6/db");
}

QString machineValue(const QString &name)
{
    // The user's file is checked first, so a key it holds wins even when its value is empty.
    for (const QString &file : {userConfigFile(), systemConfigFile()}) {
        QSettings s(file, QSettings::IniFormat);
        if (s.contains(name))
            return s.value(name).toString();
    }
    return {};
}

bool looksLikeUri(const QString &text)
{
    // Requires a letter, then letters, digits, '+', '.' or '-', then "://"; leading spaces are
    // allowed, and "C:\db" does not match.
    static const QRegularExpression uri(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    return uri.match(text).hasMatch();
}

namespace {

// A folder is cleaned; a server address is kept as written, since cleaning it as a path would
// turn it into a relative folder.
QString locationText(const QString &value)
{
    return looksLikeUri(value) ? value.trimmed() : QDir::cleanPath(value);
}

} // namespace

QString databaseLocation()
{
    // The environment variable overrides every configuration file.
    const QString env = qEnvironmentVariable("VEDOLAN_DB");
    if (!env.isEmpty())
        return locationText(env);
    const QString configured = machineValue(QStringLiteral("DBLocation")).trimmed();
    if (!configured.isEmpty())
        return locationText(configured);
    return defaultDatabaseFolder();
}

} // namespace vedolan::paths
