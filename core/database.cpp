/*
 * Opens and maintains the program's tables either as a folder of SQLite files or in a PostgreSQL
 * database, chosen by the parsed location. Opening always starts from close(), then takes a shared
 * lock, probes the layout, and, when tables are missing or old, takes the lock exclusively,
 * restructures inside a transaction and drops back to shared; m_usable turns true only at the very
 * end. A folder locks its lock file before connecting, while a server locks inside the connected
 * session, so the two kinds run those steps in opposite orders. Writes go through beginWrite,
 * commit and rollback, and maintenance such as pack or reindex pairs lockForMaintenance with
 * endMaintenance. Failures come back as DbError values, or as Reported values carrying a warning
 * notice for the user.
 */
#include "database.h"

#include "messages.h"
#include "prompt.h"
#include "serverdb.h"
#include "sqlsupport.h"
#include "tablelayout.h"

#include "settings/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace vedolan {

namespace {

// QSqlDatabase registers connections globally by name, so each Database needs its own name; the
// atomic counter keeps names distinct even across threads, e.g. "vedolan-db-1", then
// "vedolan-db-2".
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vedolan-db-%1").arg(++counter);
}

// Ends the progress window on every way out of the upgrade.
struct ProgressGuard
{
    // Null when no progress window was started (no upgrade), in which case the destructor does
    // nothing.
    ProgressSink *sink = nullptr;
    ~ProgressGuard()
    {
        if (sink)
            sink->finish();
    }
};

} // namespace

// A location that fails to parse but is plain text still shows that text in messages; one that
// looks like a URI leaves the display name empty.
Database::Database(QString location, DatabaseWaits waits)
    : m_location(DatabaseLocation::parse(location)), m_waits(waits),
      m_connectionName(nextConnectionName())
{
    if (m_location.ok()) {
        m_folder = m_location->folder();
        m_display = m_location->displayName();
    } else if (!DatabaseLocation::looksLikeUri(location)) {
        m_display = location;
    }
}

// The handle is cleared before removeDatabase because Qt warns about, and does not cleanly remove,
// a connection whose QSqlDatabase copies are still alive.
Database::~Database()
{
    close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// An open handle alone is not enough: m_usable is set only after a whole open, including any
// restructuring, has succeeded.
bool Database::isOpen() const
{
    return m_usable && m_db.isOpen();
}

// The server lock is released first, while the session it lives in is still open; the file lock is
// released last. Calling this with nothing open is harmless, and OpenDatabase relies on that.
void Database::close()
{
    if (m_serverLock) {
        m_serverLock->unlock();
        m_serverLock.reset();
    }
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    m_lock.unlock();
}

namespace {
// The warning of a failed call in the error box.
Reported<> warned(const DbError &error, const QString &text)
{
    // The notice text replaces the error's own wording in the box; the error itself is kept for
    // the caller.
    return {error, {Notice{text, msg::errorCaption(), Icon::Warning}}};
}
} // namespace

// Only a server that was opened successfully is reconnected here, and only when its connection
// dropped; a folder that is not open gets the "no database" warning straight away.
Reported<> Database::checkOpen()
{
    if (m_usable && isServer() && (!m_db.isOpen() || server::connectionLost(m_db))) {
        if (const DbResult<> again = ReopenTables(); !again)
            return warned(again.error(), again.error().text());
    }
    if (isOpen())
        return {};
    return warned(notOpenFailure(), msg::noDatabase());
}

// Turns the reported check into a plain result, taking the first notice's text as the cause so
// callers without a notice channel still get the wording.
DbResult<> Database::checkTables()
{
    const Reported<> checked = checkOpen();
    if (checked)
        return {};
    return DbError{DbFault::NotOpen,
                   {},
                   checked.notices.empty() ? msg::noDatabase() : checked.notices.front().text,
                   {}};
}

// The place named is the display name; for a server built from a URI that can be empty.
DbError Database::notOpenFailure() const
{
    return {DbFault::NotOpen, m_display, msg::tablesNotOpen(), {}};
}

QString Database::lockPath() const
{
    return m_folder + QStringLiteral("/vedolan.lck");
}

// Queries built here run on this object's own named connection, not on Qt's default one.
QSqlQuery sql::query(const Database &db)
{
    return QSqlQuery(db.m_db);
}

// The server and folder variants both get the connection and the waits so they can tell a timeout
// from other faults.
DbError Database::failure(const QSqlError &error) const
{
    return isServer() ? server::failure(m_db, error, m_display, m_waits)
                      : sqlFailure(m_db, error, m_folder, m_waits);
}

namespace {

// Makes the database folder when it is missing; a file standing on the way is named.
std::optional<DbError> prepareFolder(const QString &folder)
{
    // An existing path is accepted only when it is a directory.
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir() ? std::nullopt : std::optional<DbError>(notAFolderFailure(folder));
    QString existing = folder;
    // Walks up to the nearest existing ancestor, stopping at the root, where path() returns the
    // path itself. For example, with "/a/b/c" requested and "/a/b" an ordinary file, the loop
    // stops at "/a/b" and that file is named as the obstacle.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    if (QFileInfo(existing).exists() && !QFileInfo(existing).isDir())
        return notAFolderFailure(existing);
    if (QDir().mkpath(folder))
        return std::nullopt;
    // errno still holds the failure from mkpath here.
    return folderFailure(folder, errno);
}

// Why the lock file could not be taken, or nothing when it was.
std::optional<DbError> lockFailure(LockWait wait, const QString &path, int waitedMs)
{
    // errno is read before anything else runs, because later calls could overwrite the failure of
    // the lock attempt.
    const int error = errno;
    switch (wait) {
    case LockWait::Taken:
        return std::nullopt;
    case LockWait::TimedOut:
        return lockedFailure(path, waitedMs);
    case LockWait::NoFile:
    case LockWait::CannotOpen:
        break;
    }
    return systemFailure(DbFault::Failed, path,
                         QStringLiteral("Не удалось открыть файл блокировки"), error);
}

} // namespace

namespace {
// A process-wide fallback, used only when openConnection receives no source of its own.
PasswordSource *programPasswords = nullptr;
} // namespace

void Database::setProgramPasswords(PasswordSource *passwords)
{
    programPasswords = passwords;
}

DbResult<> Database::openConnection(PasswordSource *passwords)
{
    if (!passwords)
        passwords = programPasswords;
    if (isServer()) {
        const ServerAddress &address = m_location->server();
        // A missing Qt driver leaves the database invalid rather than failing outright, hence the
        // isValid check.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        if (!m_db.isValid())
            return DbError{DbFault::Failed,
                           m_display,
                           QStringLiteral("Не установлен драйвер сервера баз данных (QPSQL)"),
                           {}};
        // A password written into the address wins; otherwise the one typed earlier and remembered
        // in m_password is tried first.
        QString password = address.password.isEmpty() ? m_password : address.password;
        // With the attempt >= 3 check below, the user is asked at most three times, after tries 0,
        // 1 and 2, so the connection is tried at most four times.
        for (int attempt = 0;; ++attempt) {
            server::configure(m_db, address, password, m_waits.connectSeconds);
            if (m_db.open())
                break;
            DbError error = server::failure(m_db, m_db.lastError(), m_display, m_waits);
            // The cause is found by a separate diagnosis, not by parsing the driver's error text.
            const server::ConnectCause cause =
                server::connectCause(address, password, m_waits.connectSeconds);
            switch (cause) {
            case server::ConnectCause::Unknown:
                return error;
            case server::ConnectCause::NoServer:
                return DbError{DbFault::NoServer, m_display, msg::noServer(), error.said};
            case server::ConnectCause::NoDatabase:
                return DbError{DbFault::NoDatabase, m_display,
                               msg::serverHasNoDatabase(address.dbname), error.said};
            case server::ConnectCause::LoginRefused:
                return DbError{DbFault::Login, m_display, msg::serverLoginRefused(), error.said};
            case server::ConnectCause::NeedsPassword:
            case server::ConnectCause::WrongPassword:
                break;
            }
            // Only the two password causes reach this point; both are reported as a refused login
            // if no retry happens.
            error.fault = DbFault::Login;
            error.cause = msg::serverLoginRefused();
            // The password of the address itself is not asked again; three tries at most.
            if (!passwords || !address.password.isEmpty() || attempt >= 3)
                return error;
            const std::optional<QString> typed = passwords->askServerPassword(
                m_display, cause == server::ConnectCause::WrongPassword);
            if (!typed)
                return error;
            // The typed password is kept so that a later reconnect from ReopenTables can log in
            // without asking again.
            password = m_password = *typed;
        }
        if (const DbResult<> session = server::prepareSession(m_db, m_display, m_waits); !session)
            return session;
        // The tables lock is tied to this session, which is why close() releases it before closing
        // the connection.
        m_serverLock = std::make_unique<server::TablesLock>(m_db);
        return {};
    }

    // The main file holds the main schema; every other schema of the layout is a separate file
    // attached below.
    const QString main = m_folder + QStringLiteral("/zakaz.db");
    // The table files this open creates get the mode of shared tables (SQLite's own would let
    // every user of the computer read them); their journals take the same mode.
    QStringList created;
    // Existing files are listed before opening, because opening and attaching create the missing
    // ones; the scope guard then sets their mode on every way out, failed opens included.
    for (const TableDef &t : finalLayout()) {
        const QString path = m_folder + QLatin1Char('/') + t.fileName();
        if (!QFileInfo::exists(path))
            created.append(path);
    }
    const auto setModes = qScopeGuard([&created] {
        for (const QString &path : created)
            ::chmod(QFile::encodeName(path).constData(), kTableFileMode);
    });
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(main);
    // Another copy holding an SQLite write lock makes statements wait up to busyMs before failing
    // as busy.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_waits.busyMs));
    if (!m_db.open())
        return sqlFailure(m_db, m_db.lastError(), main, m_waits);
    QSqlQuery q(m_db);
    // The DELETE journal mode is set explicitly for the main file only.
    if (!q.exec(QStringLiteral("PRAGMA main.journal_mode = DELETE")))
        return sqlFailure(m_db, q.lastError(), main, m_waits);
    // Each attached file is reached through its schema name, for example as "schema.table" in the
    // statements of this file.
    for (const TableDef &t : finalLayout()) {
        if (t.schema() == QLatin1String("main"))
            continue;
        const QString path = m_folder + QLatin1Char('/') + t.fileName();
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + t.schema());
        q.addBindValue(path);
        if (!q.exec())
            return sqlFailure(m_db, q.lastError(), path, m_waits);
    }
    return {};
}

// On a server, a lock that could not be opened at all is described by running a trivial query and
// reporting the connection's current error.
DbResult<> Database::takeSharedLock()
{
    if (isServer()) {
        switch (m_serverLock->lockShared(m_waits.lockMs)) {
        case LockWait::Taken:
            return {};
        case LockWait::TimedOut:
            return lockedFailure(m_display, m_waits.lockMs);
        case LockWait::NoFile:
        case LockWait::CannotOpen:
            break;
        }
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT 1"));
        return failure(q.lastError());
    }
    const QString lock = lockPath();
    if (const auto error =
            lockFailure(m_lock.lockShared(lock, m_waits.lockMs), lock, m_waits.lockMs))
        return *error;
    return {};
}

// Every open starts from a clean state: locks, connection, usability, the statement count and the
// previous probe are all reset.
Reported<> Database::OpenDatabase(QuestionAsker &asker, ProgressSink *progress,
                                  PasswordSource *passwords)
{
    close();
    m_usable = false;
    m_statements = 0;
    m_probe = ProbeResult{};
    if (!m_location)
        return warned(m_location.error(),
                      msg::withCause(msg::noDatabase(), m_location.error().text()));
    return isServer() ? openServer(passwords) : openFolder(asker, progress);
}

namespace {

// A server that cannot be reached, that refuses the login or that has no such database is told
// by that cause on the first line; the other failures follow the message of missing tables.
QString serverRefusal(const DbError &error)
{
    // For an unreachable server, a refused login or a missing database, the cause leads, followed
    // by the place and the server's own words without repeating the cause; for example NoServer
    // reads as the no-server message plus those details.
    switch (error.fault) {
    case DbFault::NoServer:
    case DbFault::Login:
    case DbFault::NoDatabase:
        return msg::withCause(error.cause,
                              DbError{DbFault::Failed, error.where, {}, error.said}.text());
    default:
        return msg::withCause(msg::noDatabase(), error.text());
    }
}

} // namespace

// The connection comes first here, because the tables lock lives in the server session itself.
Reported<> Database::openServer(PasswordSource *passwords)
{
    auto refuse = [&](const DbError &error) {
        close();
        return warned(error, serverRefusal(error));
    };
    if (const DbResult<> opened = openConnection(passwords); !opened)
        return refuse(opened.error());
    if (const DbResult<> locked = takeSharedLock(); !locked)
        return refuse(locked.error());
    m_probe = server::probe(m_db, m_display, m_waits);
    if (!m_probe.ok)
        return refuse(m_probe.error);
    // Tables and columns are added with the database to this copy alone; another copy may have
    // done the same meanwhile, so the look is made again then. An empty database gets every
    // table without a question: there is nothing of an older version to convert.
    if (!m_probe.missingTables.isEmpty() || m_probe.incomplete) {
        // Missing tables or columns need the lock exclusively; TimedOut means another copy is
        // holding the tables.
        switch (m_serverLock->lockExclusive(m_waits.lockMs)) {
        case LockWait::Taken:
            break;
        case LockWait::TimedOut:
            return refuse(lockedFailure(m_display, m_waits.lockMs));
        case LockWait::NoFile:
        case LockWait::CannotOpen: {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("SELECT 1"));
            return refuse(failure(q.lastError()));
        }
        }
        DbResult<> done = beginWrite();
        if (done)
            done = server::completeLayout(m_db, m_display, m_waits);
        if (done)
            done = commit();
        if (!done) {
            rollback();
            return refuse(done.error());
        }
        // After the commit the lock goes back to shared so other copies can open the tables again.
        m_serverLock->downgrade();
    }
    m_usable = true;
    return {};
}

// A declined conversion, any failure and any refusal all close the database before returning, so
// no lock is left held.
Reported<> Database::openFolder(QuestionAsker &asker, ProgressSink *progress)
{
    auto refuse = [&](const DbError &error, const QString &text,
                      const QString &caption) -> Reported<> {
        close();
        return {error, {Notice{msg::withCause(text, error.text()), caption, Icon::Warning}}};
    };
    auto noDatabase = [&](const DbError &error) {
        return refuse(error, msg::noDatabase(), msg::errorCaption());
    };
    auto upgradeFailed = [&](const DbError &error) {
        return refuse(error, msg::upgradeFailed(), msg::upgradeCaption());
    };
    // Records whether the upgrade question has been put, so the user is asked at most once even
    // when the second probe also finds an old layout.
    bool asked = false;
    auto declined = [&] {
        asked = true;
        if (asker.ask(msg::upgradeQuestion(), msg::upgradeCaption(), Buttons::YesNo) == Answer::Yes)
            return false;
        close();
        return true;
    };
    // A declined conversion leaves the database unusable, and says so.
    const Reported<> notConverted{
        DbResult<>::declined(),
        {Notice{msg::upgradeFailed(), msg::upgradeCaption(), Icon::Warning}}};
    // Any failure inside rolls the work back; beginWrite already rolls back on its own failure, so
    // the extra rollback is only a no-op then.
    auto inTransaction = [this](const std::function<DbResult<>()> &work) {
        DbResult<> done = beginWrite();
        if (done)
            done = work();
        if (done)
            done = commit();
        if (!done)
            rollback();
        return done;
    };

    if (const auto error = prepareFolder(m_folder))
        return noDatabase(*error);
    // A folder that cannot be written is not opened: no save could succeed there, and a write
    // that a killed copy left half done could not be rolled back.
    if (const auto blocked = writeBlocker(m_folder))
        return noDatabase(*blocked);
    // The shared lock is taken before probing, so no other copy can restructure the folder while
    // it is being inspected.
    const QString lock = lockPath();
    if (const auto error =
            lockFailure(m_lock.lockShared(lock, m_waits.lockMs), lock, m_waits.lockMs))
        return noDatabase(*error);
    m_probe = probeDatabase(m_folder, false, m_waits);
    if (!m_probe.ok)
        return noDatabase(m_probe.error);
    // The question comes before the exclusive lock, so a refusal never blocks other copies.
    if (m_probe.needsUpgrade() && declined())
        return notConverted;

    // Restructuring needs the folder to itself. Another copy may be doing the same work on a new
    // folder right now: once the folder is ours, look again.
    bool restructure =
        m_probe.needsUpgrade() || m_probe.incomplete || !m_probe.missingTables.isEmpty();
    // Keeps whether the exclusive lock was taken, since restructure may be recomputed after the
    // second probe.
    const bool exclusive = restructure;
    if (exclusive) {
        if (const auto error =
                lockFailure(m_lock.lockExclusive(lock, m_waits.lockMs), lock, m_waits.lockMs))
            return m_probe.needsUpgrade() ? upgradeFailed(*error) : noDatabase(*error);
        // A second probe under the exclusive lock sees any work another copy finished while this
        // one waited.
        m_probe = probeDatabase(m_folder, false, m_waits);
        if (!m_probe.ok)
            return noDatabase(m_probe.error);
        // Asks only if the old layout appeared in the second look and the user was not asked
        // before.
        if (m_probe.needsUpgrade() && !asked && declined())
            return notConverted;
        restructure =
            m_probe.needsUpgrade() || m_probe.incomplete || !m_probe.missingTables.isEmpty();
    }
    // The connection is opened only after the locks and probes, so that files are created only
    // when they are about to be restructured.
    if (const DbResult<> opened = openConnection(); !opened)
        return noDatabase(opened.error());

    // The progress window is used only for an upgrade; the guard finishes it on every return
    // below.
    ProgressGuard guard{m_probe.needsUpgrade() ? progress : nullptr};
    DatabaseUpgrade upgrade(m_db, guard.sink, m_waits);
    if (m_probe.needsUpgrade()) {
        if (guard.sink)
            guard.sink->start(msg::upgradeProgress(), m_probe.gaugeMaximum());
        // Tables no step creates are made first, so that no step meets a missing table.
        DbResult<> done = inTransaction([&] { return upgrade.createMissingTables(); });
        // Runs only when the missing tables were created and committed.
        if (done)
            done = upgrade.run(m_probe);
        // The count is kept even when the upgrade fails.
        m_statements = upgrade.statementsRun();
        if (!done)
            return upgradeFailed(done.error());
    }
    // Completes the layout in its own transaction after any upgrade, or alone when only tables or
    // columns were missing.
    if (restructure) {
        if (const DbResult<> done = inTransaction([&] { return upgrade.completeLayout(); }); !done)
            return noDatabase(done.error());
    }
    // Returns the lock to shared once the folder no longer needs to be held alone.
    if (exclusive)
        endMaintenance();
    if (guard.sink)
        guard.sink->step();
    m_usable = true;
    return {};
}

// Refuses a database that never finished opening; callers then report it as not open.
DbResult<> Database::ReopenTables()
{
    if (!m_usable)
        return notOpenFailure();
    // A server shows the changes of other copies to every statement: only a lost connection is
    // made again.
    if (isServer() && m_db.isOpen() && !server::connectionLost(m_db))
        return {};
    // Closing drops the locks too, so they are retaken below: for a folder the lock file comes
    // before the connection, and for a server the session comes before its lock, in the same order
    // as the first open.
    close();
    DbResult<> opened;
    if (isServer()) {
        opened = openConnection();
        if (opened)
            opened = takeSharedLock();
    } else {
        opened = takeSharedLock();
        if (opened)
            opened = openConnection();
    }
    // A failed reopen leaves the database unusable and nothing held.
    if (!opened) {
        m_usable = false;
        close();
    }
    return opened;
}

// Reports the layout without opening for use: a folder is probed directly, and a server reuses its
// open connection or makes a temporary one that is closed again afterwards.
ProbeResult Database::inspect()
{
    if (!m_location) {
        ProbeResult result;
        result.ok = false;
        result.error = m_location.error();
        return result;
    }
    if (!isServer())
        return probeDatabase(m_folder, true, m_waits);
    if (isOpen())
        return server::probe(m_db, m_display, m_waits);
    ProbeResult result;
    if (const DbResult<> opened = openConnection(); !opened) {
        result.ok = false;
        result.error = opened.error();
    } else {
        result = server::probe(m_db, m_display, m_waits);
    }
    close();
    return result;
}

// SQLite's BEGIN IMMEDIATE takes the write lock at the start, so a transaction waits or fails
// before any of its work instead of in the middle; a server adds its own lock statements after
// BEGIN.
DbResult<> Database::beginWrite()
{
    QSqlQuery q(m_db);
    QStringList statements{isServer() ? QStringLiteral("BEGIN")
                                      : QStringLiteral("BEGIN IMMEDIATE")};
    if (isServer())
        statements += server::writeLockStatements(m_waits);
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            const DbError error = failure(q.lastError());
            rollback();
            return error;
        }
    }
    return {};
}

DbResult<> Database::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT")))
        return failure(q.lastError());
    return {};
}

// Only server tables have key sequences. The sequence is set to the largest key plus one, marked
// as not yet used, so the next key is exactly that: a maximum of 41 gives 42, and an empty table
// gives 1. The key is the first primary-key column, in lower case.
DbResult<> Database::continueKeys(const TableDef &table)
{
    if (!isServer())
        return {};
    const QString key = table.primaryKey.value(0).toLower();
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                               "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
                    .arg(table.name, key)))
        return failure(q.lastError());
    return {};
}

// Safe to call after a failed BEGIN or a failed COMMIT as well.
void Database::rollback()
{
    if (m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK")); // fails harmlessly when no transaction is active
    }
}

// Stops at the first failing statement; the statements already run are not undone here.
DbResult<> Database::execAll(const QStringList &statements)
{
    QSqlQuery q(m_db);
    for (const QString &sql : statements) {
        if (!q.exec(sql))
            return failure(q.lastError());
    }
    return {};
}

// There are three outcomes: exclusive means the caller must call endMaintenance; shared means
// another copy has the tables open and this one stays usable; lost means the shared lock is gone
// too.
DbResult<> Database::lockForMaintenance()
{
    if (!isOpen())
        return notOpenFailure();
    const Conversion conversion =
        isServer() ? m_serverLock->tryExclusive() : m_lock.tryExclusive(m_waits.lockMs);
    switch (conversion) {
    case Conversion::Exclusive:
        return {};
    case Conversion::Shared:
        break;
    case Conversion::Lost:
        // Without the shared lock the tables must not stay open: another copy is restructuring.
        m_usable = false;
        close();
        return lockedFailure(isServer() ? m_display : lockPath(), m_waits.lockMs);
    }
    return DbError{DbFault::Locked,
                   isServer() ? m_display : lockPath(),
                   QStringLiteral("Таблицы открыты другой копией программы"),
                   {}};
}

// A server lock, when present, takes precedence over the file lock.
void Database::endMaintenance()
{
    if (m_serverLock)
        m_serverLock->downgrade();
    else
        m_lock.downgrade();
}

void Database::SetLanguageDriver(const QString &)
{
    // Both kinds keep text in Unicode: there is no language driver to set.
}

namespace {
DbError unknownTable(const QString &table)
{
    return {DbFault::Failed, table, QStringLiteral("Нет такой таблицы"), {}};
}
} // namespace

// A fault of kind Failed, such as an unknown table, keeps its own wording; not-open and locked
// refusals take the old engine's words. t is dereferenced only on success, and success implies the
// table was found.
Reported<> Database::PackTable(const QString &table)
{
    const TableDef *t = findTable(table);
    DbResult<> done = t ? lockForMaintenance() : DbResult<>(unknownTable(table));
    if (done.failed() && done.error().fault != DbFault::Failed) {
        // The words of the old table engine for the two refusals.
        DbError refusal = done.error();
        refusal.said = refusal.fault == DbFault::NotOpen
                           ? QStringLiteral("Table must be opened to pack")
                           : QStringLiteral("Table must be opened exclusively to pack");
        done = refusal;
    }
    if (done) {
        // On a server, VACUUM FULL compacts one table; in a folder, VACUUM compacts the table's
        // whole attached file.
        done = execAll({isServer() ? QStringLiteral("VACUUM FULL ") + t->name
                                   : QStringLiteral("VACUUM ") + t->schema()});
        endMaintenance();
    }
    if (!done)
        return warned(done.error(), msg::withCause(QStringLiteral("Ошибка сжатия таблицы \"") +
                                                       table + QStringLiteral("\"."),
                                                   done.error().text()));
    return {};
}

DbResult<> Database::CreateIndexStatement(const QString &table, const QString &indexName,
                                          const QString &columns)
{
    const TableDef *t = findTable(table);
    if (!t)
        return unknownTable(table);
    // In a folder, the index name carries the table's schema so that the index is stored in the
    // same attached file as its table.
    const QString prefix = isServer() ? QString() : t->schema() + QLatin1Char('.');
    return execAll({QStringLiteral("CREATE INDEX ") + prefix + quoted(indexName) +
                    QStringLiteral(" ON ") + quoted(t->name) + QStringLiteral(" (") + columns +
                    QLatin1Char(')')});
}

DbResult<> Database::DropIndexStatement(const QString &table, const QString &indexName)
{
    const TableDef *t = findTable(table);
    if (!t)
        return unknownTable(table);
    const QString prefix = isServer() ? QString() : t->schema() + QLatin1Char('.');
    return execAll({QStringLiteral("DROP INDEX IF EXISTS ") + prefix + quoted(indexName)});
}

// The second parameter is ignored. A progress step is taken whether or not the rebuild succeeded.
Reported<> Database::RebuildPrimaryIndex(const QString &table, int, ProgressSink *progress)
{
    // The key is part of the table's definition; rebuilding it is REINDEX, and in a folder the
    // integrity check tells whether the file is sound afterwards.
    const TableDef *t = findTable(table);
    DbResult<> done = t ? lockForMaintenance() : DbResult<>(unknownTable(table));
    if (done && isServer()) {
        done = execAll({QStringLiteral("REINDEX TABLE ") + t->name});
        endMaintenance();
    } else if (done) {
        done = execAll({QStringLiteral("REINDEX ") + t->qualified()});
        QSqlQuery q(m_db);
        // integrity_check returns a single "ok" row for a sound file; otherwise its first row is
        // used as the database's own explanation.
        if (done &&
            !q.exec(QStringLiteral("PRAGMA ") + t->schema() + QStringLiteral(".integrity_check")))
            done = failure(q.lastError());
        else if (done && (!q.next() || q.value(0).toString() != QLatin1String("ok")))
            done = DbError{DbFault::Damaged, m_folder + QLatin1Char('/') + t->fileName(),
                           msg::damagedDatabase(), q.value(0).toString()};
        endMaintenance();
    }
    if (progress)
        progress->step();
    if (!done)
        return warned(
            done.error(),
            msg::withCause(QStringLiteral("Ошибка восстановления индексного файла для таблицы \"") +
                               table + QStringLiteral("\"."),
                           done.error().text()));
    return {};
}

// A copy that holds the tables tries the exclusive lock and gives it back at once. A server that
// is not open is refused. A folder this copy has not opened is checked with a separate lock that
// does not wait. On refusal the caller's message is shown in place of the error text.
Reported<> Database::CanOpenExclusive(const QString &message)
{
    DbResult<> done;
    if (m_lock.isLocked() || (isServer() && isOpen())) {
        done = lockForMaintenance();
        if (done)
            endMaintenance();
    } else if (isServer()) {
        done = notOpenFailure();
    } else {
        FileLock alone;
        const QString lock = lockPath();
        if (const auto error = lockFailure(alone.lockExclusive(lock, 0), lock, 0))
            done = *error;
    }
    if (!done)
        return warned(done.error(), message);
    return {};
}

} // namespace vedolan
