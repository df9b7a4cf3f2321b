/*
 * Maps a registry root and key path from a script onto an INI-format configuration file and a
 * group within it, then writes or reads single string values there through QSettings.
 * configLocation comes first; both value functions take its result.
 */
#include "configstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ordamex {

std::optional<ConfigLocation> configLocation(const QString &root, const QString &keyPath,
                                             InstallScope scope)
{
    if (root.isEmpty())
        return std::nullopt;
    // Both kinds of separator are accepted, and empty segments vanish, so Software\Org\\App gives
    // Org, App.
    QStringList parts = QString(keyPath)
                            .replace(QLatin1Char('/'), QLatin1Char('\\'))
                            .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() &&
        parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    // Dot segments are refused so that the file cannot land outside the configuration folder.
    if (parts.isEmpty() || parts.contains(QLatin1String("..")) ||
        parts.contains(QLatin1String(".")))
        return std::nullopt;
    const bool user = root == QLatin1String("HKEY_CURRENT_USER");
    const QString folder = configFolder(user ? InstallScope::User : scope);
    // The first two segments name the file and the rest form the group. Org\App\Group\Sub gives
    // Org/App.conf with group Group/Sub, while Org alone gives Org.conf at its top level.
    QString file = parts.takeFirst();
    if (!parts.isEmpty())
        file += QLatin1Char('/') + parts.takeFirst();
    return ConfigLocation{folder + QLatin1Char('/') + file + QStringLiteral(".conf"),
                          parts.join(QLatin1Char('/'))};
}

bool writeConfigValue(const ConfigLocation &location, const QString &name, const QString &data)
{
    if (!QDir().mkpath(QFileInfo(location.file).absolutePath()))
        return false;
    QSettings settings(location.file, QSettings::IniFormat);
    if (!location.group.isEmpty())
        settings.beginGroup(location.group);
    settings.setValue(name, data);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString readConfigValue(const ConfigLocation &location, const QString &name)
{
    // A missing file yields an empty string, and QSettings is never opened on it.
    if (!QFileInfo::exists(location.file))
        return {};
    QSettings settings(location.file, QSettings::IniFormat);
    if (!location.group.isEmpty())
        settings.beginGroup(location.group);
    return settings.value(name).toString();
}

} // namespace ordamex
