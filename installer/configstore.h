#pragma once

#include "pathmacros.h"

#include <QString>

#include <optional>

namespace ordamex {

// Registry keys of a script become configuration files: "Software\Org\App\Group" is the group
// "Group" of "Org/App.conf". HKEY_CURRENT_USER is always the user's file; the machine-wide roots
// are the machine-wide file when installing system-wide and the user's file otherwise.
struct ConfigLocation
{
    QString file;
    QString group; // "/" separated, empty for the file's top level
};

std::optional<ConfigLocation> configLocation(const QString &root, const QString &keyPath,
                                             InstallScope scope);

// Writes one string value; false when the file cannot be written.
bool writeConfigValue(const ConfigLocation &location, const QString &name, const QString &data);
QString readConfigValue(const ConfigLocation &location, const QString &name);

} // namespace ordamex
