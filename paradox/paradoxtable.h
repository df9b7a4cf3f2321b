#pragma once

#include "core/dberror.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace vedolan {

// The column types of the old tables as this program stores them: Alpha(n) as CHAR(n), Short as
// SMALLINT, Long and AutoInc as INTEGER, Logical as BOOLEAN, Number, Currency and BCD as REAL,
// Date as TEXT "YYYY-MM-DD".
struct ParadoxColumn
{
    QString name;
    QString type;         // the declared type of the column
    bool autoInc = false; // assigned by the table on insert
    int field = 0;        // the field's position in the old record
};

// One record: its number in the file (1-based) and a value per column, NULL where the field is
// empty. Text is the field's bytes (QByteArray), a date its text "YYYY-MM-DD".
struct ParadoxRow
{
    int record = 0;
    std::vector<QVariant> values;
};

// A record whose key is that of an earlier record: a keyed table never holds two, so one of them
// is damaged, and the earlier one is kept.
struct ParadoxRepeat
{
    int record = 0;
    int earlier = 0;
};

// One old table file read whole: its columns (memo, BLOB and other fields the tables never used
// are left out), the records that could be read and those that could not.
struct ParadoxTable
{
    QString path;
    int codePage = 0;   // of the file's header: 1251, or 866 for a table of the DOS era
    int keyColumns = 0; // the first columns make the primary key
    std::vector<ParadoxColumn> columns;
    std::vector<ParadoxRow> rows;       // in record order
    std::vector<int> damaged;           // numbers (1-based) of the records that could not be read
    std::vector<ParadoxRepeat> repeats; // records left out for a repeated key

    int skipped() const { return int(damaged.size() + repeats.size()); }

    const ParadoxColumn *column(const QString &name) const;
};

// Reads a Paradox table file whole. Text stays in the bytes of the file (the caller decides how
// to decode it); field names are read in the file's code page. A record beyond the end of a cut
// file is damaged. A file that cannot be opened is refused with its path and what the library
// said; the library's own diagnostics never reach stderr.
DbResult<ParadoxTable> readParadoxTable(const QString &path);

} // namespace vedolan
