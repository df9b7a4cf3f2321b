#pragma once

#include <QString>

namespace vedolan {

// Where the program keeps its files (XDG folders; tests point them at temporary folders).
namespace paths {

// "$XDG_DATA_HOME/Ведолан 6": the folder of the settings file.
QString settingsFolder();
// "$XDG_DATA_HOME/Ведолан 6/settings.ini".
QString settingsFile();
// The per-user configuration file that stands for the per-user registry keys.
QString userConfigFile();
// The machine-wide configuration file (first folder of XDG_CONFIG_DIRS, /etc/xdg by default).
QString systemConfigFile();
// "$XDG_DATA_HOME/Bremvald/Vedolan.6/db".
QString defaultDatabaseFolder();

// A machine-wide value ("DBLocation", "Login"): the user file overrides the system file.
QString machineValue(const QString &name);
// Where the database is: $VEDOLAN_DB, else the configured "DBLocation", else the default folder.
// A folder, or a server's connection URI ("postgresql://user@host:port/dbname").
QString databaseLocation();
// "scheme://..." at the start: a location that is never taken for a folder.
bool looksLikeUri(const QString &text);

} // namespace paths
} // namespace vedolan
