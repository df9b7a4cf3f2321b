#include "tablefiles.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>

namespace vedolan {

DbResult<> onFile(const QString &path, const QString &named, FileAccess access,
                  const std::function<DbResult<>(QSqlQuery &)> &work)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("vedolan-file-%1").arg(++counter);
    DbResult<> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (access == FileAccess::ReadOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            result =
                DbError{DbFault::NotADatabase, named,
                        QStringLiteral("Файл не является базой данных"), db.lastError().text()};
        } else {
            QSqlQuery q(db);
            result = work(q);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

namespace {

// The check's query: the file's findings, or why it could not be read.
DbResult<> integrityOf(QSqlQuery &q, const QString &named, CheckDepth depth)
{
    if (!q.exec(depth == CheckDepth::Quick ? QStringLiteral("PRAGMA quick_check")
                                           : QStringLiteral("PRAGMA integrity_check"))) {
        // A page the check cannot read at all (zeroed, cut off) stops it with SQLite's
        // "malformed" code: the file is a damaged database, not a foreign file.
        if ((q.lastError().nativeErrorCode().toInt() & 0xff) == SQLITE_CORRUPT)
            return DbError{DbFault::Damaged, named, QStringLiteral("Файл базы данных поврежден"),
                           q.lastError().databaseText()};
        return DbError{DbFault::NotADatabase, named,
                       QStringLiteral("Файл не является исправной базой данных"),
                       q.lastError().databaseText()};
    }
    QStringList problems;
    while (q.next())
        problems.append(q.value(0).toString());
    if (problems != QStringList{QStringLiteral("ok")})
        return DbError{DbFault::Damaged, named, QStringLiteral("Файл базы данных поврежден"),
                       problems.mid(0, 3).join(QStringLiteral("; "))};
    return {};
}

} // namespace

DbResult<> checkFileIntegrity(const QString &path, const QString &named, CheckDepth depth)
{
    return onFile(path, named, FileAccess::ReadOnly,
                  [&](QSqlQuery &q) { return integrityOf(q, named, depth); });
}

DbResult<> checkTableFile(const QString &path, const QString &table, const QString &named)
{
    return onFile(path, named, FileAccess::ReadOnly, [&](QSqlQuery &q) -> DbResult<> {
        if (const DbResult<> sound = integrityOf(q, named, CheckDepth::Full); !sound)
            return sound;
        q.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"));
        q.addBindValue(table);
        if (!q.exec() || !q.next() || q.value(0).toInt() == 0)
            return DbError{DbFault::ForeignFile,
                           named,
                           QStringLiteral("В файле нет таблицы %1").arg(table),
                           {}};
        return {};
    });
}

DbResult<int> countRows(const QString &path, const QString &table)
{
    int rows = 0;
    const DbResult<> counted =
        onFile(path, path, FileAccess::ReadOnly, [&](QSqlQuery &q) -> DbResult<> {
            // The table name comes from the program's own list of tables, never from outside.
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
                return DbError{DbFault::Failed, path,
                               QStringLiteral("Не удалось прочитать таблицу"),
                               q.lastError().databaseText()};
            rows = q.value(0).toInt();
            return {};
        });
    if (!counted)
        return counted.error();
    return rows;
}

DbResult<> renameFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return systemFailure(DbFault::Failed, from,
                             QStringLiteral("Не удалось переименовать файл в %1").arg(to), errno);
    return {};
}

} // namespace vedolan
