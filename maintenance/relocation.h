#pragma once

#include "core/dberror.h"
#include "core/prompt.h"

#include <QString>

namespace vedolan {

// Where the database location is written.
enum class ConfigScope {
    Machine,       // the machine-wide configuration file only
    User,          // the user's configuration file
    MachineOrUser, // machine-wide; the user's file when the machine-wide one cannot be written
};

// Points the program at another database from its next start: a folder that holds "zakaz.db"
// (otherwise "В указанной папке не обнаружены базы данных Ведолан") or a server's URI. The value
// "DBLocation" is written; a machine-wide value also takes this user's own value away, which
// would hide it. Returns the file written, with the messages the user is to see: the refusal, or
// the warning that a password was left out and the notice that the next start takes the new
// database.
Reported<QString> relocateDatabase(const QString &location, ConfigScope scope);

} // namespace vedolan
