#pragma once

#include "dberror.h"
#include "filelock.h"
#include "location.h"
#include "upgrade.h"

#include <QSqlDatabase>

namespace vedolan {

// What differs when the tables are on a PostgreSQL server: how to connect, the locks that stand
// for the folder's lock file, looking at the tables and completing them, and the causes of
// failures. Everything here works on a connection made by the database layer.
namespace server {

// Sets the connection's address. The password is the address's own or one the user typed (kept
// in memory only); without one, libpq looks in PGPASSWORD, PGPASSFILE and ~/.pgpass. A connection
// attempt waits connectSeconds at most unless the address sets connect_timeout.
void configure(QSqlDatabase &db, const ServerAddress &address, const QString &password,
               int connectSeconds);
// After the connection is made: the session settings every statement relies on.
DbResult<> prepareSession(QSqlDatabase &db, const QString &where, const DatabaseWaits &waits);

// Why a connection attempt failed, asked of libpq itself: the server's own error code where it
// answered, so that a server with messages in any language is understood.
enum class ConnectCause {
    Unknown,       // it connects now, or the cause cannot be told
    NeedsPassword, // the server wants a password that none of libpq's places holds
    WrongPassword, // the server refused the password given
    LoginRefused,  // the server refused the user (no such role, no right to log in)
    NoDatabase,    // the server has no database of that name
    NoServer,      // no server answered, or it takes no connections now
};
ConnectCause connectCause(const ServerAddress &address, const QString &password,
                          int connectSeconds);
// The cause of a connection by the error code the server sent ("28P01", "3D000"; empty when no
// server answered), and whether a password was sent.
ConnectCause connectCauseOf(const QString &code, bool passwordUsed);

// The cause of a failed statement (or connection attempt) on a server connection.
DbError failure(const QSqlDatabase &db, const QSqlError &error, const QString &where,
                const DatabaseWaits &waits);
// The connection to the server is gone (the server stopped, the network dropped).
bool connectionLost(const QSqlDatabase &db);

// The advisory lock of a server database, held by a session: shared while the tables are open,
// exclusive to restructure them. It ends with the session, also when a program is killed.
class TablesLock
{
public:
    explicit TablesLock(const QSqlDatabase &db) : m_db(db) {}
    LockWait lockShared(int timeoutMs);
    // Gives up the shared lock and waits, at most timeoutMs, for the database to itself.
    LockWait lockExclusive(int timeoutMs);
    // Tries once to add the exclusive lock to the shared one; the shared lock stays either way.
    Conversion tryExclusive();
    void downgrade();
    void unlock();

private:
    bool call(const char *function);
    LockWait poll(const char *tryFunction, int timeoutMs);

    QSqlDatabase m_db;
    bool m_shared = false;
    bool m_exclusive = false;
};

// The statement after BEGIN that makes the writers of one database take turns, as a folder's
// immediate transactions do: it waits for a writer of another workstation, within the limit.
QStringList writeLockStatements(const DatabaseWaits &waits);

// The nine tables and their columns as the server has them.
ProbeResult probe(const QSqlDatabase &db, const QString &where, const DatabaseWaits &waits);
// Creates the missing tables, adds the missing columns, creates the missing indexes.
DbResult<> completeLayout(QSqlDatabase &db, const QString &where, const DatabaseWaits &waits);

} // namespace server
} // namespace vedolan
