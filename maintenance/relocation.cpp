/*
 * Points the program at another database by writing the "DBLocation" value into a configuration
 * file. relocateDatabase parses the given location, drops any password from what will be stored,
 * and for a folder checks that "zakaz.db" is present. It then writes through writeValue into the
 * machine-wide or the user file as the scope allows. It returns the file written, or the refusal,
 * together with the notices the user is to see.
 */
#include "relocation.h"

#include "maintenancemessages.h"

#include "core/location.h"
#include "core/messages.h"
#include "settings/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vedolan {

namespace {

// The one key both written by writeValue and removed from the user's file after a machine-wide
// write.
const QString kKey = QStringLiteral("DBLocation");

// Writes the value; false when the file cannot be written.
bool writeValue(const QString &file, const QString &value)
{
    const QFileInfo info(file);
    // The folder is created first, so a configuration file can be written where none existed
    // before.
    if (!QDir().mkpath(info.path()))
        return false;
    // Writability is checked before QSettings is used. A false result here lets relocateDatabase
    // fall through to the next scope.
    if (info.exists() ? !info.isWritable() : !QFileInfo(info.path()).isWritable())
        return false;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(kKey, value);
    // sync writes at once, so status() reflects this write rather than a later one.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

Reported<QString> relocateDatabase(const QString &location, ConfigScope scope)
{
    const DbResult<DatabaseLocation> parsed = DatabaseLocation::parse(location.trimmed());
    if (!parsed)
        return {parsed.error(),
                {{parsed.error().text(), msg::noDatabaseInFolderCaption(), Icon::Warning}}};
    // A server address without a password is stored as the trimmed text the user gave.
    QString value = location.trimmed();
    // A password is never written into a configuration file: the address is stored without it,
    // and libpq's own places or the password window supply it.
    const bool passwordLeftOut = parsed->hasPassword();
    if (passwordLeftOut)
        value = parsed->displayName();
    if (!parsed->isServer()) {
        // Folders are stored as absolute paths, so a relative entry does not depend on the working
        // directory of the next start.
        value = QFileInfo(parsed->folder()).absoluteFilePath();
        if (!QFileInfo(value + QStringLiteral("/zakaz.db")).isFile())
            return {DbError{DbFault::Refused, value, msg::noDatabaseInFolder(), {}},
                    {{msg::noDatabaseInFolder(), msg::noDatabaseInFolderCaption(), Icon::Warning}}};
    }

    QString written;
    // For scope Machine a failed write skips the user branch and ends in the refusal naming the
    // machine-wide file. For MachineOrUser it falls to the user file.
    if (scope != ConfigScope::User && writeValue(paths::systemConfigFile(), value)) {
        written = paths::systemConfigFile();
        QSettings user(paths::userConfigFile(), QSettings::IniFormat);
        // The removal's own result is not checked, and the machine-wide write still counts as
        // done.
        if (user.contains(kKey)) {
            user.remove(kKey);
            user.sync();
        }
    } else if (scope != ConfigScope::Machine && writeValue(paths::userConfigFile(), value)) {
        written = paths::userConfigFile();
    } else {
        // The refusal names the user's file only for scope User, and the machine-wide file
        // otherwise.
        return {DbError{DbFault::ReadOnly,
                        scope == ConfigScope::User ? paths::userConfigFile()
                                                   : paths::systemConfigFile(),
                        msg::configWriteFailed(),
                        {}},
                {{msg::configWriteFailed(), msg::programCaption(), Icon::Warning}}};
    }
    Reported<QString> done{written, {}};
    // The password warning, when there is one, comes before the restart notice.
    if (passwordLeftOut)
        done.notices.push_back({msg::passwordNotStored(), msg::programCaption(), Icon::Warning});
    done.notices.push_back({msg::restartNeeded(), msg::programCaption(), Icon::Information});
    return done;
}

} // namespace vedolan
