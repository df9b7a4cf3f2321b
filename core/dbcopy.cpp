/*
 * Copies table data from one open database into another, and copies a folder's table files.
 * copyDatabase reads each table of the final layout, plus the offcut identity table, from the
 * source in key order. It writes them into the target inside one write transaction opened by the
 * target's beginWrite. Every failure after that point goes through a lambda that rolls the target
 * back first. Each value passes through converted to fit the target column's declared type.
 * copyTableFiles and storedRows walk the same layout on one database: one runs VACUUM INTO per
 * table, the other sums the row counts.
 */
#include "dbcopy.h"

#include "database.h"
#include "sqlsupport.h"
#include "tablelayout.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vedolan {

namespace {

// The width of a CHAR(n) column; 0 for other types.
int charWidth(const ColumnDef &c)
{
    // Only a type written as CHAR(n) counts. For "CHAR(20)", mid(5) gives "20)", chopped(1) drops
    // the bracket and toInt gives 20. A width that does not parse makes toInt return 0, so the
    // value is kept whole.
    if (!c.type.startsWith(QLatin1String("CHAR("), Qt::CaseInsensitive))
        return 0;
    return c.type.mid(5).chopped(1).toInt();
}

// A value of the source as the column of the target takes it. A folder may hold any value in any
// column; one that is not of the column's type is refused with its place.
DbResult<QVariant> converted(const QVariant &value, const ColumnDef &c, const TableDef &t, int row)
{
    if (value.isNull())
        return QVariant();
    const QString type = c.type.toUpper();
    bool ok = true;
    QVariant result;
    if (type == QLatin1String("INTEGER")) {
        result = value.toLongLong(&ok);
        // A number outside the 32-bit range is refused, not cut: 3000000000 sets ok to false, and
        // the error names the row and column.
        if (ok && (result.toLongLong() > INT32_MAX || result.toLongLong() < INT32_MIN))
            ok = false;
        result = QVariant(int(result.toLongLong()));
    } else if (type == QLatin1String("BOOLEAN")) {
        // A stored boolean is taken as it is. Anything else is true when it reads as a non-zero
        // number, and text that is not a number is refused.
        if (value.typeId() == QMetaType::Bool)
            result = value.toBool();
        else
            result = value.toLongLong(&ok) != 0;
    } else if (type == QLatin1String("REAL")) {
        result = value.toDouble(&ok);
    } else {
        const int width = charWidth(c);
        // Text columns take any value as a string. A CHAR(n) column keeps only its first n
        // characters, so a longer value is shortened, not refused.
        result = width > 0 ? value.toString().left(width) : value.toString();
    }
    if (!ok)
        return DbError{DbFault::Refused,
                       t.name,
                       QStringLiteral("строка %1, поле %2: значение «%3» не подходит к типу поля")
                           .arg(row)
                           .arg(c.name, value.toString().left(40)),
                       {}};
    return result;
}

QString columnList(const TableDef &t)
{
    QStringList names;
    for (const ColumnDef &c : t.columns)
        names.append(c.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

DbResult<CopyCount> copyDatabase(Database &from, Database &to, bool replace)
{
    CopyCount count;
    {
        QSqlQuery q = sql::query(to);
        // The target's order table alone decides whether it counts as empty: with 5 orders stored
        // and replace unset, the copy stops before any transaction begins.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM zakaz")) || !q.next())
            return to.failure(q.lastError());
        const int stored = q.value(0).toInt();
        if (stored > 0 && !replace)
            return DbError{DbFault::Refused,
                           to.displayName(),
                           QStringLiteral("В базе данных уже есть заказы (%1). Чтобы заменить "
                                          "все ее данные, укажите --replace")
                               .arg(stored),
                           {}};
    }
    if (const DbResult<> begun = to.beginWrite(); !begun)
        return begun.error();
    auto failed = [&](const DbError &error) -> DbResult<CopyCount> {
        to.rollback();
        return error;
    };
    QSqlQuery out = sql::query(to);
    // The identities of the offcuts go with the base, so that every label printed still names
    // its piece in the copy; the reservations of the workstations stay behind.
    std::vector<TableDef> tables = finalLayout();
    // The offcut identity table is not in the final layout, so it is appended here to have its
    // rows copied too.
    tables.push_back(tableDef(QLatin1String(kOffcutIdentTable)));
    for (const TableDef &t : tables) {
        // The target table is emptied inside the transaction, so a later failure rolls the
        // deletion back as well.
        if (!out.exec(QStringLiteral("DELETE FROM ") + t.name))
            return failed(to.failure(out.lastError()));
        QSqlQuery in = sql::query(from);
        in.setForwardOnly(true);
        if (!in.exec(QStringLiteral("SELECT ") + columnList(t) + QStringLiteral(" FROM ") + t.name +
                     QStringLiteral(" ORDER BY ") + t.primaryKey.join(QStringLiteral(", "))))
            return failed(from.failure(in.lastError()));
        QStringList marks;
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        if (!out.prepare(QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") +
                         columnList(t) + QStringLiteral(") VALUES (") +
                         marks.join(QStringLiteral(", ")) + QLatin1Char(')')))
            return failed(to.failure(out.lastError()));
        int row = 0;
        while (in.next()) {
            ++row;
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                const DbResult<QVariant> value = converted(in.value(int(i)), t.columns[i], t, row);
                if (!value)
                    return failed(value.error());
                out.bindValue(int(i), *value);
            }
            if (!out.exec())
                return failed(to.failure(out.lastError()));
        }
        // A read that stops on an error ends next() just like the last row does; only lastError
        // tells the two apart.
        if (in.lastError().isValid())
            return failed(from.failure(in.lastError()));
        count.rows += row;
        if (t.name == QLatin1String("zakaz"))
            count.orders = row;
        // The keys were inserted as they were, so a counted-key table must be told to continue
        // after the largest copied key before the commit.
        if (t.autoIncrement) {
            if (const DbResult<> keys = to.continueKeys(t); !keys)
                return failed(keys.error());
        }
    }
    if (const DbResult<> committed = to.commit(); !committed)
        return failed(committed.error());
    return count;
}

DbResult<> copyTableFiles(Database &db, const QString &folder)
{
    QSqlQuery q = sql::query(db);
    for (const TableDef &t : finalLayout()) {
        q.prepare(QStringLiteral("VACUUM ") + t.schema() + QStringLiteral(" INTO ?"));
        q.addBindValue(folder + QLatin1Char('/') + t.fileName());
        if (!q.exec())
            return db.failure(q.lastError());
    }
    return {};
}

DbResult<int> storedRows(Database &db)
{
    int rows = 0;
    QSqlQuery q = sql::query(db);
    for (const TableDef &t : finalLayout()) {
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + t.name) || !q.next())
            return db.failure(q.lastError());
        rows += q.value(0).toInt();
    }
    return rows;
}

} // namespace vedolan
