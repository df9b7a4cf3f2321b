#include "database.h"

#include "messages.h"
#include "prompt.h"
#include "tablelayout.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <atomic>

namespace vedolan {

namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vedolan-db-%1").arg(++counter);
}

// Ends the progress window on every way out of the upgrade.
struct ProgressGuard
{
    ProgressSink *sink = nullptr;
    ~ProgressGuard()
    {
        if (sink)
            sink->finish();
    }
};

} // namespace

Database::Database(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder))), m_connectionName(nextConnectionName())
{
}

Database::~Database()
{
    close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::isOpen() const
{
    return m_usable && m_db.isOpen();
}

void Database::close()
{
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    m_lock.unlock();
}

bool Database::checkOpen(UserPrompt &prompt) const
{
    if (isOpen())
        return true;
    prompt.tell(msg::noDatabase(), msg::errorCaption(), Icon::Warning);
    return false;
}

namespace {
// Writable for this user and not marked read-only (the administrator may be the user).
bool writable(const QFileInfo &info)
{
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & anyWrite);
}
} // namespace

bool Database::folderWritable(QString *why) const
{
    const QFileInfo dir(m_folder);
    if (!dir.isDir() || !writable(dir)) {
        *why = m_folder + QStringLiteral(": папка недоступна для записи");
        return false;
    }
    for (const TableDef &t : finalLayout()) {
        const QFileInfo file(m_folder + QLatin1Char('/') + t.fileName());
        if (file.exists() && !writable(file)) {
            *why = file.filePath() + QStringLiteral(": файл недоступен для записи");
            return false;
        }
    }
    return true;
}

bool Database::openConnection()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_folder + QStringLiteral("/zakaz.db"));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA main.journal_mode = DELETE"))) {
        m_error = q.lastError().text();
        return false;
    }
    for (const TableDef &t : finalLayout()) {
        if (t.schema() == QLatin1String("main"))
            continue;
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + t.schema());
        q.addBindValue(m_folder + QLatin1Char('/') + t.fileName());
        if (!q.exec()) {
            m_error = t.fileName() + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    }
    return true;
}

bool Database::OpenDatabase(UserPrompt &prompt, ProgressSink *progress)
{
    close();
    m_usable = false;
    m_statements = 0;
    m_error.clear();

    auto refuse = [&](const QString &text, const QString &caption) {
        close();
        prompt.tell(text, caption, Icon::Warning);
        return false;
    };

    if (!QDir().mkpath(m_folder)) {
        m_error = m_folder + QStringLiteral(": не удалось создать папку");
        return refuse(msg::noDatabase(), msg::errorCaption());
    }

    const QString lockPath = m_folder + QStringLiteral("/vedolan.lck");
    if (!m_lock.lockShared(lockPath)) {
        m_error = lockPath + QStringLiteral(": не удалось открыть файл блокировки");
        return refuse(msg::noDatabase(), msg::errorCaption());
    }
    m_probe = probeDatabase(m_folder, false);
    if (!m_probe.ok) {
        m_error = m_probe.error;
        return refuse(msg::upgradeFailed(), msg::upgradeCaption());
    }
    if (!folderWritable(&m_error))
        return refuse(msg::noDatabase(), msg::errorCaption());

    bool asked = false;
    auto declined = [&] {
        asked = true;
        return prompt.ask(msg::upgradeQuestion(), msg::upgradeCaption(), Buttons::YesNo) != Answer::Yes;
    };
    if (m_probe.needsUpgrade() && declined()) {
        m_error = QStringLiteral("преобразование отклонено");
        return refuse(msg::upgradeFailed(), msg::upgradeCaption());
    }

    // Restructuring needs the folder to itself. Another copy may be doing the same work on a new
    // folder right now: once the folder is ours, look again.
    bool restructure = m_probe.needsUpgrade() || m_probe.incomplete || !m_probe.missingTables.isEmpty();
    const bool exclusive = restructure;
    if (exclusive) {
        if (!m_lock.lockExclusive(lockPath, 10000)) {
            m_error = QStringLiteral("база данных открыта другой копией программы");
            if (m_probe.needsUpgrade())
                return refuse(msg::upgradeFailed(), msg::upgradeCaption());
            return refuse(msg::noDatabase(), msg::errorCaption());
        }
        m_probe = probeDatabase(m_folder, false);
        if (!m_probe.ok) {
            m_error = m_probe.error;
            return refuse(msg::upgradeFailed(), msg::upgradeCaption());
        }
        if (m_probe.needsUpgrade() && !asked && declined()) {
            m_error = QStringLiteral("преобразование отклонено");
            return refuse(msg::upgradeFailed(), msg::upgradeCaption());
        }
        restructure = m_probe.needsUpgrade() || m_probe.incomplete || !m_probe.missingTables.isEmpty();
    }
    if (!openConnection())
        return refuse(msg::noDatabase(), msg::errorCaption());

    ProgressGuard guard{m_probe.needsUpgrade() ? progress : nullptr};
    DatabaseUpgrade upgrade(m_db, guard.sink);
    if (m_probe.needsUpgrade()) {
        if (guard.sink)
            guard.sink->start(msg::upgradeProgress(), m_probe.gaugeMaximum());
        // Tables no step creates are made first, so that no step meets a missing table.
        const bool ok = beginWrite() && upgrade.createMissingTables() && commit();
        if (!ok || !upgrade.run(m_probe)) {
            m_error = ok ? upgrade.error() : m_error;
            rollback();
            m_statements = upgrade.statementsRun();
            return refuse(msg::upgradeFailed(), msg::upgradeCaption());
        }
        m_statements = upgrade.statementsRun();
    }
    if (restructure && (!beginWrite() || !upgrade.completeLayout() || !commit())) {
        m_error = m_error.isEmpty() ? upgrade.error() : m_error;
        rollback();
        return refuse(msg::noDatabase(), msg::errorCaption());
    }
    if (exclusive)
        m_lock.downgrade();
    if (guard.sink)
        guard.sink->step();
    m_usable = true;
    return true;
}

bool Database::ReopenTables()
{
    if (!m_usable)
        return false;
    close();
    if (!m_lock.lockShared(m_folder + QStringLiteral("/vedolan.lck")) || !openConnection()) {
        m_usable = false;
        close();
        return false;
    }
    return true;
}

bool Database::beginWrite()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

bool Database::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

void Database::rollback()
{
    if (m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK")); // fails harmlessly when no transaction is active
    }
}

bool Database::execAll(const QStringList &statements)
{
    QSqlQuery q(m_db);
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            m_error = q.lastError().text();
            return false;
        }
    }
    return true;
}

void Database::SetLanguageDriver(const QString &)
{
    // SQLite keeps text in Unicode: there is no language driver to set.
}

bool Database::PackTable(const QString &table, UserPrompt &prompt)
{
    if (!isOpen()) {
        m_error = QStringLiteral("Table must be opened to pack");
    } else if (!m_lock.tryExclusive()) {
        m_error = QStringLiteral("Table must be opened exclusively to pack");
    } else {
        const TableDef *t = findTable(table);
        const bool ok = t && execAll({QStringLiteral("VACUUM ") + t->schema()});
        m_lock.downgrade();
        if (ok)
            return true;
    }
    prompt.tell(QStringLiteral("Ошибка сжатия таблицы \"") + table + QStringLiteral("\"."),
                msg::errorCaption(), Icon::Warning);
    return false;
}

bool Database::CreateIndexStatement(const QString &table, const QString &indexName, const QString &columns)
{
    const TableDef *t = findTable(table);
    if (!t) {
        m_error = table + QStringLiteral(": нет такой таблицы");
        return false;
    }
    return execAll({QStringLiteral("CREATE INDEX ") + t->schema() + QLatin1Char('.') + quoted(indexName)
                    + QStringLiteral(" ON ") + quoted(t->name) + QStringLiteral(" (") + columns + QLatin1Char(')')});
}

bool Database::RebuildPrimaryIndex(const QString &table, int, UserPrompt &prompt, ProgressSink *progress)
{
    // The key is part of the table's definition in SQLite; rebuilding it is REINDEX, and the
    // integrity check tells whether the file is sound afterwards.
    bool ok = false;
    const TableDef *t = findTable(table);
    if (t && isOpen() && m_lock.tryExclusive()) {
        const QString schema = t->schema();
        ok = execAll({QStringLiteral("REINDEX ") + t->qualified()});
        if (ok) {
            QSqlQuery q(m_db);
            ok = q.exec(QStringLiteral("PRAGMA ") + schema + QStringLiteral(".integrity_check")) && q.next()
                 && q.value(0).toString() == QLatin1String("ok");
        }
        m_lock.downgrade();
    }
    if (!ok)
        prompt.tell(QStringLiteral("Ошибка восстановления индексного файла для таблицы \"") + table
                        + QStringLiteral("\"."),
                    msg::errorCaption(), Icon::Warning);
    if (progress)
        progress->step();
    return ok;
}

bool Database::CanOpenExclusive(const QString &message, UserPrompt &prompt)
{
    bool ok = false;
    if (m_lock.isLocked()) {
        ok = m_lock.tryExclusive();
        if (ok)
            m_lock.downgrade();
    } else {
        FileLock probe;
        ok = probe.lockShared(m_folder + QStringLiteral("/vedolan.lck")) && probe.tryExclusive();
    }
    if (!ok)
        prompt.tell(message, msg::errorCaption(), Icon::Warning);
    return ok;
}

} // namespace vedolan
