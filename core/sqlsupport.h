#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace vedolan {
class Database;
}

// Small helpers of the storage code: the connection of a database, bound statements and keys of
// new rows, the same on a folder and on a server. Every SQL statement of the program is in this
// folder; the layers above call its storage functions (tests reach the connection here to lay
// out their fixtures).
namespace vedolan::sql {

// A statement on the database's connection.
QSqlQuery query(const Database &db);

// Prepares a statement, binds the values in order and runs it.
inline bool run(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Runs an INSERT ... RETURNING of one new key and gives that key.
inline std::optional<int> insertKey(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!run(q, sql, values) || !q.next())
        return std::nullopt;
    const int key = q.value(0).toInt();
    q.finish();
    return key;
}

// A query that has run through its rows: a failure while stepping must not pass for their end.
inline bool stepped(const QSqlQuery &q)
{
    return !q.lastError().isValid();
}

} // namespace vedolan::sql
