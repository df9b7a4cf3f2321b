/*
 * Maps the installer script's Windows-style folder macros onto Linux folders and expands the
 * script's paths and configuration data. currentScope chooses system-wide installation when the
 * effective user is root, and platformFolders gives the three folders the macros stand for in that
 * scope. expandPath and expandData both start from replaceMacros but then treat separators
 * differently: paths have every backslash turned into a slash and doubled slashes collapsed, while
 * data only loses doubled backslashes. configFolder and dataFolder pick the XDG locations for
 * configuration and menu files.
 */
#include "pathmacros.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace ordamex {

InstallScope currentScope()
{
    // An effective user id of 0 means root, even under sudo, so the folders are the machine-wide
    // ones; any other user installs under the home.
    return geteuid() == 0 ? InstallScope::System : InstallScope::User;
}

PlatformFolders platformFolders(InstallScope scope)
{
    if (scope == InstallScope::System)
        return {QStringLiteral("/etc"), QStringLiteral("/usr/local/lib"), QStringLiteral("/opt")};
    const QString home = QDir::homePath();
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            home + QStringLiteral("/.local/lib"), home + QStringLiteral("/.local/opt")};
}

namespace {

// Replacement ignores case, so "%localdir%" and "%LOCALDIR%" both match; %BASE_INSTALL_PATH% and
// %LocalDir% expand to the same base.
QString replaceMacros(const QString &text, const QString &base, const PlatformFolders &folders)
{
    const std::pair<const char *, QString> macros[] = {{"%BASE_INSTALL_PATH%", base},
                                                       {"%LocalDir%", base},
                                                       {"%Windir%", folders.windows},
                                                       {"%Systemdir%", folders.system},
                                                       {"%ProgramFilesDir%", folders.programFiles}};
    // A base folder that names a macro itself would grow without end: a few rounds are enough
    // for every script that means something.
    QString result = text;
    // Each round applies all five macros in array order, so a value that names an earlier macro is
    // only expanded in the next round; the loop stops after the first round that changes nothing.
    for (int round = 0; round < 8; ++round) {
        const QString before = result;
        for (const auto &[macro, value] : macros)
            result.replace(QLatin1String(macro), value, Qt::CaseInsensitive);
        if (result == before)
            break;
    }
    return result;
}

// One replace pass is not enough: "///" becomes "//" on the first pass, because the replaced pairs
// do not overlap, and becomes "/" on the second.
void collapse(QString &text, const QString &twice, const QString &once)
{
    while (text.contains(twice))
        text.replace(twice, once);
}

} // namespace

namespace {
// Takes the first non-empty entry of a colon-separated list: ":/a:/b" gives "/a". An unset or
// empty variable gives the fallback.
QString firstOf(const char *variable, const QString &fallback)
{
    const QString first =
        qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? fallback : first;
}
} // namespace

QString configFolder(InstallScope scope)
{
    return scope == InstallScope::System
               ? firstOf("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))
               : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString dataFolder(InstallScope scope)
{
    return scope == InstallScope::System
               ? firstOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share"))
               : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Macros are replaced before backslashes are converted, so separators taken from macro values are
// normalised too. For example, "%ProgramFilesDir%\\App\\" in system scope becomes "/opt/App/",
// then "/opt/App"; the length check keeps a bare "/" intact.
QString expandPath(const QString &text, const QString &base, const PlatformFolders &folders)
{
    QString result = replaceMacros(text, base, folders);
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    collapse(result, QStringLiteral("//"), QStringLiteral("/"));
    if (result.length() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QString expandData(const QString &text, const QString &base, const PlatformFolders &folders,
                   const UserData &user, const QDate &today)
{
    // Only the script's own backslashes become separators: a "//" in the data (an address)
    // stays as written.
    QString data = replaceMacros(text, base, folders);
    // Doubled backslashes are collapsed before conversion, so "a\\\\b" becomes "a\\b" and then
    // "a/b", while slashes already in the data are left as they are.
    collapse(data, QStringLiteral("\\\\"), QStringLiteral("\\"));
    data.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // User macros are replaced after the backslash conversion, so backslashes in a user or
    // organisation name are kept.
    data.replace(QLatin1String("%USER_ID%"), user.name, Qt::CaseInsensitive);
    data.replace(QLatin1String("%ORG_ID%"), user.organisation, Qt::CaseInsensitive);
    data.replace(QLatin1String("%CurrentDate%"), today.toString(QStringLiteral("dd.MM.yyyy")),
                 Qt::CaseInsensitive);
    // A value that starts with a double quote loses its first and last characters, whatever the
    // last character is.
    if (data.startsWith(QLatin1Char('"')))
        data = data.mid(1, data.length() - 2);
    return data;
}

// cleanPath removes the doubled separator: base "/opt/app" with "/bin" gives "/opt/app//bin",
// which becomes "/opt/app/bin".
QString folderBelow(const QString &base, const QString &relative)
{
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

} // namespace ordamex
