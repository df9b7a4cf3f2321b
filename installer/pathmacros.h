#pragma once

#include <QDate>
#include <QString>

namespace ordamex {

// System-wide (as root: /opt, /etc, the machine-wide configuration) or for the user who runs the
// installer (folders under the home, the user's configuration).
enum class InstallScope { System, User };

InstallScope currentScope();

// The folders that the script's macros name.
struct PlatformFolders
{
    QString windows;      // %Windir%: /etc, or the user's configuration folder
    QString system;       // %Systemdir%: /usr/local/lib, or ~/.local/lib
    QString programFiles; // %ProgramFilesDir%: /opt, or ~/.local/opt
};

PlatformFolders platformFolders(InstallScope scope);

// Where configuration files and menu files go: the first of XDG_CONFIG_DIRS (/etc/xdg) and of
// XDG_DATA_DIRS (/usr/local/share) system-wide, the user's XDG folders otherwise.
QString configFolder(InstallScope scope);
QString dataFolder(InstallScope scope);

// A path with its macros replaced, "\" turned into "/", doubled separators collapsed and a
// trailing one dropped. `base` stands for %BASE_INSTALL_PATH% and %LocalDir%.
QString expandPath(const QString &text, const QString &base, const PlatformFolders &folders);

// Data of a configuration value: the path macros, then %USER_ID%, %ORG_ID% and %CurrentDate%;
// data in double quotes loses them.
struct UserData
{
    QString name;
    QString organisation;
};
QString expandData(const QString &text, const QString &base, const PlatformFolders &folders,
                   const UserData &user, const QDate &today);

// A folder of the script below `base`: the relative part is appended even when it starts with a
// separator, so it cannot leave the base.
QString folderBelow(const QString &base, const QString &relative);

} // namespace ordamex
