/*
 * Carries out the PostgreSQL side of the storage: it fills a QSqlDatabase's address and libpq
 * options, sets the session up, and turns server error codes into the program's faults.
 * connectCause opens a separate, raw libpq connection to learn why a connection failed, reading
 * the server's own error code rather than its text. TablesLock and writeLockStatements take
 * session-level and transaction-level advisory locks on two fixed keys, so that all copies of the
 * program on one database agree on who may restructure the tables or write. probe and
 * completeLayout read the columns through information_schema and bring the server's tables up to
 * the program's list.
 */
#include "serverdb.h"

#include "messages.h"
#include "offcutstorage.h"
#include "tablelayout.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include <poll.h>

namespace vedolan::server {

namespace {

// The advisory lock keys of the tables ("Vedolan") and of the writers.
constexpr qint64 kTablesKey = 0x5665646f6c616e;
// The writers' key differs from the tables' key, so holding one lock never blocks the other.
constexpr qint64 kWriteKey = kTablesKey + 1;

// Quotes a value for libpq's key=value syntax by escaping backslashes and single quotes and then
// wrapping the value in quotes, so a value with spaces or quotes stays one value; for example it's
// becomes 'it\'s'.
QString libpqQuoted(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Searches the address's options by key only, so an option given with an empty value still counts
// as given.
bool hasOption(const ServerAddress &address, const char *key)
{
    for (const auto &option : address.options) {
        if (option.first == QLatin1String(key))
            return true;
    }
    return false;
}

// Takes the raw libpq connection out of the Qt driver; returns null when the database is invalid,
// has no driver, or its handle is not of the expected pointer type.
PGconn *connectionOf(const QSqlDatabase &db)
{
    const QVariant handle = db.isValid() && db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace

// Each address option is passed on quoted and joined with ';', the separator the Qt driver splits
// its connect options on. connect_timeout is added from connectSeconds only when the address has
// none, so the address's own value wins.
void configure(QSqlDatabase &db, const ServerAddress &address, const QString &password,
               int connectSeconds)
{
    db.setHostName(address.host);
    // An empty port leaves the driver's default in place instead of setting port 0.
    if (!address.port.isEmpty())
        db.setPort(address.port.toInt());
    db.setUserName(address.user);
    db.setPassword(password);
    db.setDatabaseName(address.dbname);
    QStringList options;
    for (const auto &[key, value] : address.options)
        options.append(key + QLatin1Char('=') + libpqQuoted(value));
    if (!hasOption(address, "connect_timeout"))
        options.append(QStringLiteral("connect_timeout=%1").arg(connectSeconds));
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

// Runs the two settings in order on the opened connection; the first failure ends the call with
// its cause from failure(), and any setting after it is not sent.
DbResult<> prepareSession(QSqlDatabase &db, const QString &where, const DatabaseWaits &waits)
{
    QSqlQuery q(db);
    // Notices ("already exists, skipping") are not for the user; text is exchanged as UTF-8.
    for (const char *sql : {"SET client_min_messages = warning", "SET client_encoding = 'UTF8'"}) {
        if (!q.exec(QLatin1String(sql)))
            return failure(db, q.lastError(), where, waits);
    }
    return {};
}

// The order of the tests matters. 28P01 with a password sent is a wrong password, but 28P01
// without one falls into the general 28 class and reads as a refused login. 08006 or an empty code
// gives NoServer, and a code such as 42501 gives Unknown.
ConnectCause connectCauseOf(const QString &code, bool passwordUsed)
{
    if (code == QLatin1String("28P01") && passwordUsed)
        return ConnectCause::WrongPassword;
    if (code.startsWith(QLatin1String("28")))
        return ConnectCause::LoginRefused;
    if (code == QLatin1String("3D000"))
        return ConnectCause::NoDatabase;
    // No answer at all, a connection failure, a server starting or shutting down, or one that
    // has no room for another connection.
    if (code.isEmpty() || code.startsWith(QLatin1String("08")) ||
        code.startsWith(QLatin1String("57P")) || code == QLatin1String("53300"))
        return ConnectCause::NoServer;
    return ConnectCause::Unknown;
}

namespace {

// The last error code in libpq's verbose message ("FATAL:  3D000: database ... does not
// exist"); empty when no server answered.
QString lastErrorCode(const char *message)
{
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    QString found;
    // Keeps the last match, so when the message holds several server messages, the code of the
    // final one wins.
    for (auto it = code.globalMatch(QString::fromUtf8(message)); it.hasNext();)
        found = it.next().captured(1);
    return found;
}

// Waits for the connection attempt to finish, within the deadline.
bool finishConnecting(PGconn *conn, const QDeadlineTimer &deadline)
{
    // libpq expects the first PQconnectPoll call to be made as if the socket had reported
    // writable, hence the start in the writing state.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        // Before the first step there may be no socket yet.
        pollfd wait{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false; // no answer in time
        // The wait is capped at one hour so the millisecond count fits an int. A poll that times
        // out ends the attempt, while a poll error or a missing socket goes straight on to the
        // next PQconnectPoll step.
        if (wait.fd >= 0 && ::poll(&wait, 1, int(std::min<qint64>(left, 1000 * 3600))) == 0)
            return false;
        state = PQconnectPoll(conn);
    }
    return true;
}

// Lets unique_ptr close the probing connection with PQfinish on every return path of connectCause.
struct ConnectionDeleter
{
    void operator()(PGconn *conn) const { PQfinish(conn); }
};

} // namespace

// Starts an asynchronous libpq connection with the same parameters as configure and waits for it
// within the timeout. It then reads the failure from libpq: whether a password was needed, or else
// the server's code from the verbose message.
ConnectCause connectCause(const ServerAddress &address, const QString &password, int connectSeconds)
{
    std::map<QByteArray, QByteArray> params;
    params["host"] = address.host.toUtf8();
    params["port"] = address.port.toUtf8();
    params["user"] = address.user.toUtf8();
    params["dbname"] = address.dbname.toUtf8();
    params["password"] = password.toUtf8();
    // Options are written after the address fields, so an option with a key such as host or dbname
    // replaces that field's value.
    for (const auto &[key, value] : address.options)
        params[key.toUtf8()] = value.toUtf8();
    // A connect_timeout option of at least one whole second replaces connectSeconds. Text such as
    // abc or 0 leaves connectSeconds in force, and the deadline below is never shorter than one
    // second.
    int seconds = connectSeconds;
    if (const auto timeout = params.find("connect_timeout"); timeout != params.end()) {
        bool ok = false;
        const int given = timeout->second.toInt(&ok);
        if (ok && given > 0)
            seconds = given;
    }
    std::vector<const char *> keys;
    std::vector<const char *> values;
    // Empty values are left out so libpq falls back to its own defaults and environment, which for
    // an empty password means its password sources. The keys and values point into the map, which
    // outlives the connection start.
    for (const auto &[key, value] : params) {
        if (value.isEmpty())
            continue;
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The deadline starts before the connection is started, so the whole attempt counts against
    // it.
    const QDeadlineTimer deadline(std::chrono::seconds(std::max(seconds, 1)));
    std::unique_ptr<PGconn, ConnectionDeleter> conn(
        PQconnectStartParams(keys.data(), values.data(), 0));
    // A null result means libpq could not allocate the connection, which says nothing about the
    // server. A connection that is bad at once counts as no server.
    if (!conn || PQstatus(conn.get()) == CONNECTION_BAD)
        return conn ? ConnectCause::NoServer : ConnectCause::Unknown;
    // The verbose form of the server's message carries its error code.
    PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
    if (!finishConnecting(conn.get(), deadline))
        return ConnectCause::NoServer;
    // A usable connection here means the server accepts it now, so there is no cause to report.
    if (PQstatus(conn.get()) != CONNECTION_BAD)
        return ConnectCause::Unknown;
    // This is checked before the error code because a missing password is reported by libpq
    // itself, not by a server code.
    if (PQconnectionNeedsPassword(conn.get()))
        return ConnectCause::NeedsPassword;
    return connectCauseOf(lastErrorCode(PQerrorMessage(conn.get())),
                          PQconnectionUsedPassword(conn.get()) != 0);
}

// A missing handle also counts as lost, so a closed connection or one that is not PostgreSQL never
// reads as alive.
bool connectionLost(const QSqlDatabase &db)
{
    PGconn *conn = connectionOf(db);
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

// Codes are tested from specific to general, and said keeps the server's own text, or the driver's
// text when the server gave none. The connection check comes last, so a failure with any other
// code, or with none, still reads as no server when the link has dropped; only after that does the
// generic server error remain.
DbError failure(const QSqlDatabase &db, const QSqlError &error, const QString &where,
                const DatabaseWaits &waits)
{
    const QString code = error.nativeErrorCode();
    QString said = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    said = said.trimmed();
    auto fail = [&](DbFault fault, const QString &cause) {
        return DbError{fault, where, cause, said};
    };
    if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
        return fail(DbFault::Conflict,
                    QStringLiteral("Сервер прервал запись из-за одновременной записи другой копии "
                                   "программы"));
    // 55P03 (a lock not available in time) takes its cause from lockedFailure with waits.lockMs;
    // only the server's text is copied over.
    if (code == QLatin1String("55P03")) {
        DbError e = lockedFailure(where, waits.lockMs);
        e.said = said;
        return e;
    }
    if (code == QLatin1String("53100"))
        return fail(DbFault::DiskFull, QStringLiteral("Нет места на диске сервера базы данных"));
    if (code.startsWith(QLatin1String("28")))
        return fail(DbFault::Login, msg::serverLoginRefused());
    if (code == QLatin1String("3D000"))
        return fail(DbFault::NoDatabase, QStringLiteral("На сервере нет такой базы данных"));
    if (code == QLatin1String("42501") || code == QLatin1String("25006"))
        return fail(DbFault::ReadOnly,
                    QStringLiteral("Нет прав на запись в базу данных на сервере"));
    if (code == QLatin1String("22001"))
        return fail(DbFault::Refused, QStringLiteral("Значение длиннее поля таблицы"));
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")) ||
        !db.isOpen() || connectionLost(db))
        return fail(DbFault::NoServer, msg::noServer());
    return fail(DbFault::Failed, QStringLiteral("Ошибка сервера базы данных"));
}

// Runs one of the blocking lock or unlock functions on the tables' key; whether the statement ran
// is the whole answer.
bool TablesLock::call(const char *function)
{
    // The waiting and unlocking functions give no answer worth reading: success is the call.
    QSqlQuery q(m_db);
    return q.exec(QStringLiteral("SELECT %1(%2)").arg(QLatin1String(function)).arg(kTablesKey));
}

// Calls the try-function every 50 ms until it grants the lock or the deadline passes. The first
// try happens even with a timeout of 0, and a negative timeout waits without end. A statement that
// fails or returns no row ends the wait at once with CannotOpen.
LockWait TablesLock::poll(const char *tryFunction, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QSqlQuery q(m_db);
        if (!q.exec(
                QStringLiteral("SELECT %1(%2)").arg(QLatin1String(tryFunction)).arg(kTablesKey)) ||
            !q.next())
            return LockWait::CannotOpen;
        if (q.value(0).toBool())
            return LockWait::Taken;
        if (deadline.hasExpired())
            return LockWait::TimedOut;
        QThread::msleep(50);
    }
}

// A shared lock already held returns Taken without a second call, so the server counts one shared
// hold for this object and one unlock releases it.
LockWait TablesLock::lockShared(int timeoutMs)
{
    if (m_shared)
        return LockWait::Taken;
    const LockWait wait = poll("pg_try_advisory_lock_shared", timeoutMs);
    m_shared = wait == LockWait::Taken;
    return wait;
}

// unlock() first drops whatever this object holds, so it holds nothing while waiting. After a
// timeout or failure it still holds nothing and both flags are false.
LockWait TablesLock::lockExclusive(int timeoutMs)
{
    unlock();
    const LockWait wait = poll("pg_try_advisory_lock", timeoutMs);
    m_exclusive = wait == LockWait::Taken;
    return wait;
}

// Returns without a query when nothing is held (Lost) or when the exclusive lock is already held.
// A query that fails reads the same as a refusal: Shared.
Conversion TablesLock::tryExclusive()
{
    if (!m_shared && !m_exclusive)
        return Conversion::Lost;
    if (m_exclusive)
        return Conversion::Exclusive;
    // The own shared lock does not stand in the way; any other session's does.
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kTablesKey)) && q.next() &&
        q.value(0).toBool()) {
        m_exclusive = true;
        return Conversion::Exclusive;
    }
    return Conversion::Shared;
}

// The shared lock is taken before the exclusive one is released, so the session always holds some
// lock on the tables in between. m_exclusive is cleared only when the unlock call succeeds.
void TablesLock::downgrade()
{
    if (!m_exclusive)
        return;
    if (!m_shared)
        m_shared = call("pg_advisory_lock_shared");
    if (call("pg_advisory_unlock"))
        m_exclusive = false;
}

// When the connection has dropped, no statement is sent. The flags are cleared in every case,
// which leaves the object ready for a new lockShared.
void TablesLock::unlock()
{
    if (m_db.isOpen() && !connectionLost(m_db)) {
        if (m_exclusive)
            call("pg_advisory_unlock");
        if (m_shared)
            call("pg_advisory_unlock_shared");
    }
    m_shared = m_exclusive = false;
}

// SET LOCAL lasts only to the end of the transaction, and pg_advisory_xact_lock is released at its
// commit or rollback, so both statements run inside the transaction opened by BEGIN. The timeout
// is set first so that the lock wait is bounded by busyMs.
QStringList writeLockStatements(const DatabaseWaits &waits)
{
    return {QStringLiteral("SET LOCAL lock_timeout = %1").arg(waits.busyMs),
            QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteKey)};
}

namespace {

// The design's nine tables, then those of the program's own.
std::vector<TableDef> serverTables()
{
    std::vector<TableDef> tables = finalLayout();
    tables.insert(tables.end(), ownTables().begin(), ownTables().end());
    return tables;
}

// The columns of each table of the layout that the server has, by table name.
DbResult<std::map<QString, QSet<QString>>>
columnsOnServer(const QSqlDatabase &db, const QString &where, const DatabaseWaits &waits)
{
    // Table names come from the program's list and go into the statement as literals. Column names
    // are lower-cased for comparison; table names are kept as the server returns them, and a table
    // with no columns does not appear in the result.
    QStringList names;
    for (const TableDef &t : serverTables())
        names.append(QLatin1Char('\'') + t.name + QLatin1Char('\''));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                               "WHERE table_schema = current_schema() AND table_name IN (%1)")
                    .arg(names.join(QLatin1Char(',')))))
        return failure(db, q.lastError(), where, waits);
    std::map<QString, QSet<QString>> result;
    while (q.next())
        result[q.value(0).toString()].insert(q.value(1).toString().toLower());
    // A failure while stepping through the rows is reported rather than passing for a short
    // result.
    if (q.lastError().isValid())
        return failure(db, q.lastError(), where, waits);
    return result;
}

} // namespace

// ok is cleared only when the columns cannot be read. Otherwise each table absent from the server
// is listed, and a missing column in any present table sets incomplete without naming the column.
ProbeResult probe(const QSqlDatabase &db, const QString &where, const DatabaseWaits &waits)
{
    ProbeResult result;
    const auto columns = columnsOnServer(db, where, waits);
    if (!columns) {
        result.ok = false;
        result.error = columns.error();
        return result;
    }
    for (const TableDef &t : serverTables()) {
        const auto found = columns->find(t.name);
        if (found == columns->end()) {
            result.missingTables.append(t.name);
            continue;
        }
        for (const ColumnDef &c : t.columns) {
            if (!found->second.contains(c.name.toLower()))
                result.incomplete = true;
        }
    }
    return result;
}

// Builds all statements from one look at the columns, then runs them in order; the first failure
// stops the run, and the statements before it stay done. A missing table is created whole rather
// than column by column, and index statements are added for every table.
DbResult<> completeLayout(QSqlDatabase &db, const QString &where, const DatabaseWaits &waits)
{
    const auto columns = columnsOnServer(db, where, waits);
    if (!columns)
        return columns.error();
    QStringList statements;
    for (const TableDef &t : serverTables()) {
        const auto found = columns->find(t.name);
        if (found == columns->end()) {
            statements.append(t.createSql(DatabaseKind::Server));
        } else {
            for (const ColumnDef &c : t.columns) {
                if (!found->second.contains(c.name.toLower()))
                    statements.append(t.addColumnSql(c, DatabaseKind::Server));
            }
        }
        statements.append(t.createIndexSql(DatabaseKind::Server));
    }
    QSqlQuery q(db);
    for (const QString &sql : statements) {
        if (!q.exec(sql))
            return failure(db, q.lastError(), where, waits);
    }
    // Rows of the base from before the identities get theirs.
    if (!assignOffcutIdents(q))
        return failure(db, q.lastError(), where, waits);
    return {};
}

} // namespace vedolan::server
