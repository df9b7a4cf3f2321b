#pragma once

#include "location.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vedolan {

// The final layout of the nine tables. In a folder each table lives in a file of its own, named
// like the table with ".db" ("zakaz.db" holds the table "zakaz"); a connection attaches every file
// under the table's name, so "details.details" is the details table, and the plain name finds it
// too. On a server the nine tables stand side by side in the database's schema. Statements that
// read and write rows name the tables plainly and so are the same for both.
struct ColumnDef
{
    QString name;
    QString type; // the declared SQLite type: INTEGER, CHAR(n), BOOLEAN, REAL, TEXT
    // The type on a server: integer, varchar(n), boolean, double precision, text.
    QString serverType() const;
};

struct IndexDef
{
    QString name;
    QString columns;
};

struct TableDef
{
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey; // one AUTOINCREMENT column, or the key columns
    bool autoIncrement = false;
    std::vector<IndexDef> indexes;

    QString fileName() const { return name + QStringLiteral(".db"); }
    // The order table's file is the connection's main database; the others are attached under
    // their own names.
    QString schema() const
    {
        return name == QLatin1String("zakaz") ? QStringLiteral("main") : name;
    }
    QString qualified() const { return schema() + QLatin1Char('.') + name; }
    QString createSql(DatabaseKind kind = DatabaseKind::Folder) const;
    QStringList createIndexSql(DatabaseKind kind = DatabaseKind::Folder) const;
    // "ALTER TABLE ... ADD COLUMN ..." for a column of the final layout.
    QString addColumnSql(const ColumnDef &c, DatabaseKind kind) const;
    const ColumnDef *column(const QString &columnName) const;
};

const std::vector<TableDef> &finalLayout();
const TableDef &tableDef(const QString &name);
// The table of a name as the design writes it ("Zakaz.DB", "addoth"); nothing when unknown.
const TableDef *findTable(const QString &nameOrFile);

// Quotes an identifier for SQL ("Zakaz$Name").
QString quoted(const QString &identifier);

} // namespace vedolan
