#pragma once

#include "dberror.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vedolan {

// Single table files reached outside the connection of a database, each on a connection of its
// own: their checks, the rows SQLite's recovery of a damaged file leaves, and the files of an
// earlier version's tables written before their upgrade.

enum class CheckDepth {
    Quick, // the pages of every tree, their order and their sizes (PRAGMA quick_check)
    Full,  // and that every index holds what its table holds (PRAGMA integrity_check)
};
// SQLite's own check of a database file: nothing when it says "ok"; Damaged when it finds faults
// or stops at a damaged page (its first findings are said); NotADatabase when the file is no
// SQLite database at all. A failure is named by named.
DbResult<> checkFileIntegrity(const QString &path, const QString &named, CheckDepth depth);
// The file is a sound SQLite database (its integrity check says "ok") that holds the table. A
// failure is named by named (the archive file the table came from, or the file itself).
DbResult<> checkTableFile(const QString &path, const QString &table, const QString &named);
// How many rows the table of the file holds.
DbResult<int> countRows(const QString &path, const QString &table);

// How many rows the damaged file held, when it still tells: its table read to the end past the
// indexes, or else an index of the table read to the end, which holds one entry for each row.
std::optional<int> rowsHeld(const QString &damaged, const QString &table);
// Puts the rows of the lost-and-found table (lostTable, as SQLite's recovery wrote it into the
// recovered file fresh) that fit back into the table, and drops it. A row fits when it is a table
// row (it has a row id) of no more fields than the table has columns and its keys are free; in a
// table with a counted key the key field is stored empty, which tells its rows from those of
// SQLite's key counter. Returns how many rows of the table could not go back. The table itself is
// made by its own statement when the file's schema was lost. A failure is named by damaged.
DbResult<int> placeLostRows(const QString &fresh, const QString &damaged, const QString &table,
                            const QString &lostTable);

// A table in a layout of its own (the columns' declared types as they are), to be written into a
// file of its own.
struct TableFileColumn
{
    QString name;
    QString type;
    bool autoInc = false; // assigned by the table on insert
};
struct TableFileContent
{
    QString table;
    std::vector<TableFileColumn> columns;
    int keyColumns = 0; // the first columns make the primary key
    std::size_t rows = 0;
    std::function<int(std::size_t row)> record;                         // the row's number
    std::function<QVariant(std::size_t row, std::size_t column)> value; // NULL when empty
};
// Writes the table and its rows into the file at path (made new) in one transaction. A failure
// is named by named; that of a row says its record number.
DbResult<> writeTableFile(const QString &path, const TableFileContent &content,
                          const QString &named);

} // namespace vedolan
