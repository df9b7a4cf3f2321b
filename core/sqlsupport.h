#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Small helpers of the reference-data storages: bound statements and keys of new rows, the same
// on a folder and on a server.
namespace vedolan::sql {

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
