#pragma once

#include "dberror.h"
#include "filelock.h"
#include "upgrade.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace vedolan {

class UserPrompt;
class ProgressSink;

// The nine tables of one database folder, reached through one SQLite connection: zakaz.db is the
// main database and the other eight files are attached under their table names. Several copies
// of the program may share the folder; each holds a shared lock on its lock file while its tables
// are open, and every write that spans rows runs in one immediate transaction. Every call returns
// its failure with its cause; nothing of it stays in the object.
class Database
{
public:
    explicit Database(QString folder, DatabaseWaits waits = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &folder() const { return m_folder; }
    const DatabaseWaits &waits() const { return m_waits; }

    // Probes the table files, asks before converting an old database, runs the upgrade steps and
    // opens the tables. Afterwards the tables are open exactly when the database is usable; every
    // failure has been told through the prompt, with its cause on a line of its own, and is
    // returned. Declined when the user answered No to the conversion.
    DbResult<> OpenDatabase(UserPrompt &prompt, ProgressSink *progress = nullptr);
    // Closes and opens the tables again (only a database that OpenDatabase found usable), so
    // that the changes of other copies are seen.
    DbResult<> ReopenTables();
    void close();
    bool isOpen() const;
    // The check of every command that needs the database: tells "Базы данных не найдены..." when
    // the tables are not open.
    bool checkOpen(UserPrompt &prompt) const;

    // What the last OpenDatabase found (for the command line's status).
    const ProbeResult &lastProbe() const { return m_probe; }
    int lastUpgradeStatements() const { return m_statements; }

    QSqlDatabase connection() const { return m_db; }
    QSqlQuery query() const { return QSqlQuery(m_db); }
    // The cause of a failed statement on this connection, named by the database folder.
    DbError failure(const QSqlError &error) const;

    // A write transaction that takes the write lock at once (a plain BEGIN can deadlock two
    // writers into "database is locked").
    DbResult<> beginWrite();
    DbResult<> commit();
    void rollback();

    // Table maintenance. The failures the design names are told through the prompt with their
    // cause.
    void SetLanguageDriver(const QString &table);
    DbResult<> PackTable(const QString &table, UserPrompt &prompt);
    DbResult<> CreateIndexStatement(const QString &table, const QString &indexName,
                                    const QString &columns);
    DbResult<> RebuildPrimaryIndex(const QString &table, int keyColumns, UserPrompt &prompt,
                                   ProgressSink *progress = nullptr);
    DbResult<> CanOpenExclusive(const QString &message, UserPrompt &prompt);

private:
    DbResult<> openConnection();
    DbResult<> execAll(const QStringList &statements);
    // The exclusive lock for maintenance on open tables; the shared lock is kept when another
    // copy holds the folder, and the tables are closed when it cannot be taken back.
    DbResult<> lockForMaintenance();
    QString lockPath() const;

    QString m_folder;
    DatabaseWaits m_waits;
    QString m_connectionName;
    QSqlDatabase m_db;
    FileLock m_lock;
    ProbeResult m_probe;
    bool m_usable = false;
    int m_statements = 0;
};

} // namespace vedolan
