#pragma once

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
// are open, and every write that spans rows runs in one immediate transaction.
class Database
{
public:
    explicit Database(QString folder);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &folder() const { return m_folder; }

    // Probes the table files, asks before converting an old database, runs the upgrade steps and
    // opens the tables. Afterwards the tables are open exactly when the database is usable; every
    // failure has been told through the prompt.
    bool OpenDatabase(UserPrompt &prompt, ProgressSink *progress = nullptr);
    // Closes and opens the tables again (only a database that OpenDatabase found usable), so
    // that the changes of other copies are seen.
    bool ReopenTables();
    void close();
    bool isOpen() const;
    // The check of every command that needs the database: tells "Базы данных не найдены..." when
    // the tables are not open.
    bool checkOpen(UserPrompt &prompt) const;

    // What the last OpenDatabase found (for the command line's status).
    const ProbeResult &lastProbe() const { return m_probe; }
    int lastUpgradeStatements() const { return m_statements; }
    const QString &lastError() const { return m_error; }

    QSqlDatabase connection() const { return m_db; }
    QSqlQuery query() const { return QSqlQuery(m_db); }

    // A write transaction that takes the write lock at once (a plain BEGIN can deadlock two
    // writers into "database is locked").
    bool beginWrite();
    bool commit();
    void rollback();

    // Table maintenance.
    void SetLanguageDriver(const QString &table);
    bool PackTable(const QString &table, UserPrompt &prompt);
    bool CreateIndexStatement(const QString &table, const QString &indexName, const QString &columns);
    bool RebuildPrimaryIndex(const QString &table, int keyColumns, UserPrompt &prompt,
                             ProgressSink *progress = nullptr);
    bool CanOpenExclusive(const QString &message, UserPrompt &prompt);

private:
    bool openConnection();
    bool execAll(const QStringList &statements);
    bool folderWritable(QString *why) const;

    QString m_folder;
    QString m_connectionName;
    QSqlDatabase m_db;
    FileLock m_lock;
    ProbeResult m_probe;
    bool m_usable = false;
    int m_statements = 0;
    QString m_error;
};

} // namespace vedolan
