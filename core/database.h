#pragma once

#include "dberror.h"
#include "filelock.h"
#include "location.h"
#include "prompt.h"
#include "upgrade.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

namespace vedolan {

class Database;
struct TableDef;
namespace server {
class TablesLock;
}
namespace sql {
QSqlQuery query(const Database &db);
}

// The nine tables of one database, reached through one connection. In a folder, zakaz.db is the
// main database and the other eight files are attached under their table names; several copies
// of the program may share the folder, each holding a shared lock on its lock file while its
// tables are open. On a PostgreSQL server the nine tables are in one database, and an advisory
// lock of the server stands for the lock file. Every write that spans rows runs in one
// transaction that writers take in turn. Every call returns its failure with its cause; nothing
// of it stays in the object.
class Database
{
public:
    // location is a folder or a server's connection URI; a value that cannot be used is refused
    // when the database is opened.
    explicit Database(QString location, DatabaseWaits waits = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The folder of a folder database; empty for a server.
    const QString &folder() const { return m_folder; }
    // How messages name the database: the folder, or the URI without a password.
    const QString &displayName() const { return m_display; }
    const DatabaseWaits &waits() const { return m_waits; }
    // Where the tables are, or why the location cannot be used.
    const DbResult<DatabaseLocation> &location() const { return m_location; }

    // Probes the table files, asks before converting an old database, runs the upgrade steps and
    // opens the tables. Afterwards the tables are open exactly when the database is usable; every
    // failure is returned with its message for the user, its cause on a line of its own.
    // Declined, with the message that the database was not converted, when the user answered No
    // to the conversion. A server's password is asked of passwords when there are any; one typed
    // is kept for making the connection again.
    Reported<> OpenDatabase(QuestionAsker &asker, ProgressSink *progress = nullptr,
                            PasswordSource *passwords = nullptr);
    // Where a server's password is asked when a call names no source: the desktop program's
    // password window for every database it opens (a repair, a restore, the import of old
    // tables), none on the command line.
    static void setProgramPasswords(PasswordSource *passwords);
    // Closes and opens the tables again (only a database that OpenDatabase found usable), so
    // that the changes of other copies are seen; a lost connection to a server is made again.
    DbResult<> ReopenTables();
    void close();
    bool isOpen() const;
    // The check of every command that needs the database: fails with "Базы данных не найдены..."
    // when the tables are not open. A connection to a server that was lost is made again first;
    // when that fails, its cause is the message.
    Reported<> checkOpen();
    // The same check for the storages: the failure carries the words the check gives the user.
    DbResult<> checkTables();
    // Looks at the tables without changing anything (the command line's status).
    ProbeResult inspect();

    // What the last OpenDatabase found (for the command line's status).
    const ProbeResult &lastProbe() const { return m_probe; }
    int lastUpgradeStatements() const { return m_statements; }

    // The cause of a failed statement on this connection, named by the database folder.
    DbError failure(const QSqlError &error) const;

    // A write transaction that takes the write lock at once (a plain BEGIN can deadlock two
    // writers into "database is locked"; on a server, writers take turns by the same lock).
    DbResult<> beginWrite();
    DbResult<> commit();
    void rollback();
    // After rows with their own keys were written into a table with a counted key: new rows
    // take keys after the greatest one (a folder's table does so by itself).
    DbResult<> continueKeys(const TableDef &table);

    // Table maintenance. The failures the design names come back with their message and cause.
    void SetLanguageDriver(const QString &table);
    Reported<> PackTable(const QString &table);
    DbResult<> CreateIndexStatement(const QString &table, const QString &indexName,
                                    const QString &columns);
    // Drops the index of the table when it is there.
    DbResult<> DropIndexStatement(const QString &table, const QString &indexName);
    Reported<> RebuildPrimaryIndex(const QString &table, int keyColumns,
                                   ProgressSink *progress = nullptr);
    // Whether this copy could have the database to itself; message is the warning when not.
    Reported<> CanOpenExclusive(const QString &message);
    // The database to this copy alone while the tables stay open (an archive, a restore onto a
    // server): refused when another copy has them open. releaseExclusive gives it back.
    DbResult<> takeExclusive() { return lockForMaintenance(); }
    void releaseExclusive() { endMaintenance(); }
    // The lock file of a folder ("vedolan.lck"), which every copy holds while its tables are open.
    QString lockPath() const;

private:
    // Only the storage code of this folder reaches the connection (core/sqlsupport.h).
    friend QSqlQuery sql::query(const Database &db);

    // Connects; asks for a server's password when there is a source of passwords.
    DbResult<> openConnection(PasswordSource *passwords = nullptr);
    Reported<> openFolder(QuestionAsker &asker, ProgressSink *progress);
    Reported<> openServer(PasswordSource *passwords);
    // "The tables are not open", named by the database.
    DbError notOpenFailure() const;
    DbResult<> takeSharedLock();
    DbResult<> execAll(const QStringList &statements);
    // The exclusive lock for maintenance on open tables; the shared lock is kept when another
    // copy holds the folder, and the tables are closed when it cannot be taken back.
    DbResult<> lockForMaintenance();
    // Back to the shared lock after maintenance.
    void endMaintenance();
    bool isServer() const { return m_location.ok() && m_location->isServer(); }

    DbResult<DatabaseLocation> m_location;
    QString m_folder;
    QString m_display;
    DatabaseWaits m_waits;
    QString m_connectionName;
    QSqlDatabase m_db;
    FileLock m_lock;
    std::unique_ptr<server::TablesLock> m_serverLock;
    QString m_password; // typed by the user for the server; in memory only
    ProbeResult m_probe;
    bool m_usable = false;
    int m_statements = 0;
};

} // namespace vedolan
