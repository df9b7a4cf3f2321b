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
    // A table of the program's own lives in a folder in the file of the design's table named
    // here; empty: in a file of its own.
    QString home = {};

    QString fileName() const { return (home.isEmpty() ? name : home) + QStringLiteral(".db"); }
    // The order table's file is the connection's main database; the others are attached under
    // their own names.
    QString schema() const
    {
        const QString file = home.isEmpty() ? name : home;
        return file == QLatin1String("zakaz") ? QStringLiteral("main") : file;
    }
    QString qualified() const { return schema() + QLatin1Char('.') + name; }
    QString createSql(DatabaseKind kind = DatabaseKind::Folder) const;
    QStringList createIndexSql(DatabaseKind kind = DatabaseKind::Folder) const;
    // "ALTER TABLE ... ADD COLUMN ..." for a column of the final layout.
    QString addColumnSql(const ColumnDef &c, DatabaseKind kind) const;
    const ColumnDef *column(const QString &columnName) const;
};

const std::vector<TableDef> &finalLayout();
// The tables of the program's own beside the design's: the offcuts reserved for orders and the
// identities of offcuts, in the offcut base's file. Created when missing on both kinds of database;
// the design's copies, archives and repairs leave them out.
const std::vector<TableDef> &ownTables();
inline constexpr const char *kReservationTable = "offres";
inline constexpr const char *kOffcutIdentTable = "offident";
const TableDef &tableDef(const QString &name);
// The table of a name as the design writes it ("Zakaz.DB", "addoth"); nothing when unknown.
const TableDef *findTable(const QString &nameOrFile);

// Quotes an identifier for SQL ("Zakaz$Name").
QString quoted(const QString &identifier);

} // namespace vedolan
