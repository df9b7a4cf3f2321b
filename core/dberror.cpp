/*
 * Turns failures of SQLite calls and system calls into DbError values that the user reads.
 * sqlFailure is the main path. codesOf pulls SQLite's extended code and the system errno from the
 * connection's own handle. A switch on the primary code then picks the fault and the Russian
 * cause, while said keeps the driver's own wording. The smaller builders make the lock, folder and
 * file failures that other code raises without an SQL error.
 */
#include "dberror.h"

#include "messages.h"
#include "settings/fileio.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <cerrno>
#include <sqlite3.h>

namespace vedolan {

QString DbError::text() const
{
    // With all three parts set the text is "where: cause (said)". said is left out when it repeats
    // the cause, and it stands alone, without brackets, when where and cause are both empty.
    QString result = where;
    if (!cause.isEmpty())
        result += (result.isEmpty() ? QString() : QStringLiteral(": ")) + cause;
    if (!said.isEmpty() && said != cause)
        result += (result.isEmpty() ? said : QStringLiteral(" (") + said + QLatin1Char(')'));
    return result;
}

namespace {

QString duration(int ms)
{
    // Whole seconds are shown as seconds, other values in milliseconds: 10000 gives "10 с", 1500
    // gives "1500 мс".
    return ms % 1000 == 0 ? QStringLiteral("%1 с").arg(ms / 1000) : QStringLiteral("%1 мс").arg(ms);
}

// SQLite's codes of the last failure on the connection: the extended result code and the
// system's errno. Without a SQLite handle (another driver), Qt's copy of the primary code.
struct Codes
{
    int extended = 0;
    int errnum = 0;
};

bool noRoom(int errnum)
{
    return errnum == ENOSPC || errnum == EFBIG || errnum == EDQUOT;
}

Codes codesOf(const QSqlDatabase &db, const QSqlError &error)
{
    Codes codes{error.nativeErrorCode().toInt(), 0};
    const QVariant handle = db.isValid() && db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return codes;
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
    if (!h)
        return codes;
    // The connection still holds the code of the call that failed, with its detail.
    const int extended = sqlite3_extended_errcode(h);
    // The connection's extended code replaces Qt's only when Qt gave none, or when its low byte,
    // the primary code, matches what Qt reported; otherwise a later call has overwritten it.
    if (codes.extended == 0 || (extended & 0xff) == (codes.extended & 0xff))
        codes.extended = extended;
    // The errno SQLite kept with the failure may have been overwritten by the calls of the
    // clean-up after it; each table file keeps the errno of its own last failed call.
    codes.errnum = sqlite3_system_errno(h);
    // Walks the attached schemas by index until sqlite3_db_name runs out, letting each file's
    // non-zero last errno replace the connection's. It stops at the first errno that means no
    // room.
    for (int i = 0; !noRoom(codes.errnum); ++i) {
        const char *schema = sqlite3_db_name(h, i);
        if (!schema)
            break;
        int fileErrno = 0;
        if (sqlite3_file_control(h, schema, SQLITE_FCNTL_LAST_ERRNO, &fileErrno) == SQLITE_OK &&
            fileErrno)
            codes.errnum = fileErrno;
    }
    return codes;
}

} // namespace

DbError lockedFailure(const QString &where, int waitedMs)
{
    return {DbFault::Locked,
            where,
            QStringLiteral("База данных занята другой копией программы дольше ") +
                duration(waitedMs),
            {}};
}

DbError notAFolderFailure(const QString &path)
{
    return {DbFault::NotAFolder, path, QStringLiteral("Это файл, а не папка"), {}};
}

DbError notAFileFailure(const QString &path)
{
    return {DbFault::NotAFile, path, QStringLiteral("Это папка, а не файл таблицы"), {}};
}

DbError systemFailure(DbFault fault, const QString &where, const QString &cause, int errnum)
{
    return {fault, where, cause, errnum ? systemErrorText(errnum) : QString()};
}

DbError folderFailure(const QString &folder, int errnum)
{
    return systemFailure(DbFault::FolderFailed, folder, folderFailedText(), errnum);
}

DbError sqlFailure(const QSqlDatabase &db, const QSqlError &error, const QString &where,
                   const DatabaseWaits &waits)
{
    const Codes codes = codesOf(db, error);
    const QString said = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    auto failure = [&](DbFault fault, const QString &cause) {
        return DbError{fault, where, cause, said};
    };
    auto system = [&](const QString &what) {
        return codes.errnum ? what + QStringLiteral(": ") + systemErrorText(codes.errnum) : what;
    };
    // Masking keeps only the primary code, so every extended variant of BUSY, IOERR and the rest
    // falls into its primary case.
    switch (codes.extended & 0xff) {
    case SQLITE_NOTADB:
        return failure(DbFault::NotADatabase, QStringLiteral("Файл не является базой данных"));
    case SQLITE_CORRUPT:
        return failure(DbFault::Damaged, msg::damagedDatabase());
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
        // A busy database is reported as the wait that ran out, waits.busyMs, with SQLite's words
        // kept in said.
        DbError e = lockedFailure(where, waits.busyMs);
        e.said = said;
        return e;
    }
    case SQLITE_READONLY:
        if (codes.extended == SQLITE_READONLY_ROLLBACK)
            return failure(DbFault::ReadOnly,
                           QStringLiteral("Прерванную запись нельзя отменить: папка или файл "
                                          "базы данных доступны только для чтения"));
        return failure(DbFault::ReadOnly,
                       QStringLiteral("Папка или файл базы данных доступны только для чтения"));
    case SQLITE_FULL:
        return failure(DbFault::DiskFull, systemErrorText(ENOSPC));
    case SQLITE_IOERR:
        // An I/O error whose errno means no space, file too large or quota reached is reported as
        // a full disk, not as a read or write error.
        if (noRoom(codes.errnum))
            return failure(DbFault::DiskFull, systemErrorText(codes.errnum));
        return failure(DbFault::Failed, system(QStringLiteral("Ошибка чтения или записи файла")));
    case SQLITE_CANTOPEN:
        if (codes.errnum == EISDIR) {
            DbError e = notAFileFailure(where);
            e.said = said;
            return e;
        }
        // Permission and read-only file system errors on opening become ReadOnly, so the user is
        // told the folder or file cannot be written.
        if (codes.errnum == EACCES || codes.errnum == EROFS || codes.errnum == EPERM)
            return failure(DbFault::ReadOnly, system(QStringLiteral("Не удалось открыть файл")));
        return failure(DbFault::Failed, system(QStringLiteral("Не удалось открыть файл")));
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return failure(DbFault::ReadOnly, QStringLiteral("Нет прав доступа к базе данных"));
    case SQLITE_NOMEM:
        return failure(DbFault::Failed, msg::noMemory());
    default:
        return failure(DbFault::Failed, QStringLiteral("Ошибка базы данных"));
    }
}

} // namespace vedolan
