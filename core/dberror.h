#pragma once

#include <QString>

#include <utility>
#include <variant>

class QSqlDatabase;
class QSqlError;

namespace vedolan {

// How long a copy waits for another copy that holds the database: for the lock file or the
// server's lock (another copy restructuring the tables), for the write lock (another copy
// writing), and for a server to answer.
struct DatabaseWaits
{
    int lockMs = 10000;
    int busyMs = 10000;
    int connectSeconds = 10; // for a server that does not answer
};

// What kind of failure the user is told about.
enum class DbFault {
    None,
    NotAFolder,   // a file stands where the database folder (or a folder above it) should be
    NotAFile,     // a folder stands where a table file should be
    FolderFailed, // the database folder cannot be created
    ReadOnly,     // the folder or a table file cannot be written
    Locked,       // another copy held the database longer than the wait allows
    NotADatabase, // the file is not a SQLite database
    Damaged,      // the file is a damaged SQLite database
    EmptyFile,    // an empty order table file beside the other tables
    ForeignFile,  // a SQLite database that holds other tables, not ours
    NoOrderTable, // the other tables are there, the order table file is not
    DiskFull,     // no room on the disk, or the file size limit reached
    NotOpen,      // the tables are not open
    NotFound,     // the stored record asked for is not there
    Refused,      // the data cannot be stored as it is
    BadLocation,  // the database location is neither a folder nor a server address we accept
    NoServer,     // the server cannot be reached, or the connection to it was lost
    Login,        // the server refused the user name or the password
    NoDatabase,   // the server answered, and it has no database of that name
    Conflict,     // the server ended the transaction for a concurrent one; it may be run again
    Failed,       // anything else the database or the system said
};

enum class Icon { Warning, Question, Information, Error };

// A failure with its cause, as the user reads it: which file or folder, what happened in
// Russian, and what SQLite or the system said in its own words. The window and the command line
// tell it under its caption (the error caption when empty) with its icon.
struct DbError
{
    DbFault fault = DbFault::None;
    QString where = {};
    QString cause = {};
    QString said = {};
    QString caption = {};
    Icon icon = Icon::Warning;

    bool isError() const { return fault != DbFault::None; }
    // "where: cause (said)"; the parts that are empty are left out.
    QString text() const;
};

// The cause of a failed SQLite call on this connection. The connection's own codes tell the
// cause (SQLite's extended code, the system's errno); where names the file or the folder.
DbError sqlFailure(const QSqlDatabase &db, const QSqlError &error, const QString &where,
                   const DatabaseWaits &waits);
// "<where>: база данных занята другой копией программы дольше N с".
DbError lockedFailure(const QString &where, int waitedMs);
// A file where the database folder (or a folder above it) should be.
DbError notAFolderFailure(const QString &path);
// A folder where a table file should be.
DbError notAFileFailure(const QString &path);
// A failed system call on a file, from errno.
DbError systemFailure(DbFault fault, const QString &where, const QString &cause, int errnum);
// A folder that could not be created, from errno.
DbError folderFailure(const QString &folder, int errnum);

enum class DbStatus { Done, Declined, Failed };

// The result of a database or storage call: its value, or that the user declined (a question
// answered No or Cancel, nothing to do, or a refusal the user can correct, which carries its
// message), or the failure with its cause. Nothing of it stays behind in the object that made the
// call.
template <typename T = std::monostate> class DbResult
{
public:
    DbResult() = default;
    DbResult(T value) : m_value(std::move(value)) {}
    DbResult(DbError error) : m_status(DbStatus::Failed), m_error(std::move(error)) {}
    static DbResult declined()
    {
        DbResult r;
        r.m_status = DbStatus::Declined;
        return r;
    }
    // Declined, with the message that says why (its text, caption and icon).
    static DbResult refused(DbError message)
    {
        DbResult r = declined();
        r.m_error = std::move(message);
        return r;
    }

    DbStatus status() const { return m_status; }
    bool ok() const { return m_status == DbStatus::Done; }
    bool isDeclined() const { return m_status == DbStatus::Declined; }
    bool failed() const { return m_status == DbStatus::Failed; }
    explicit operator bool() const { return ok(); }
    const DbError &error() const { return m_error; }

    const T &value() const { return m_value; }
    T &value() { return m_value; }
    const T *operator->() const { return &m_value; }
    const T &operator*() const { return m_value; }

private:
    DbStatus m_status = DbStatus::Done;
    T m_value{};
    DbError m_error;
};

} // namespace vedolan
