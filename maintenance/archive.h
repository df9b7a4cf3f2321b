#pragma once

#include "core/dberror.h"
#include "core/prompt.h"

#include <QString>

#include <vector>

namespace vedolan {

class Database;
class ProgressSink;

// One file of an archive: the table whose file it holds, and whether a restore needs it.
struct ArchiveEntry
{
    QString table;
    bool needed = false;
    // The table file's name with the dot replaced by "_" and ".dat" appended: "zakaz_db.dat".
    QString fileName() const { return table + QStringLiteral("_db.dat"); }
};

// The nine archive files in the order they are written; zakaz, details and doplist are needed.
const std::vector<ArchiveEntry> &archiveEntries();

// Writes one archive file per table into the folder (made when missing), each a zlib stream of
// a SQLite file that holds that table alone: in a folder a snapshot of its table file, on a
// server a file made from the server's rows. The database must be open and this copy's alone
// (otherwise "Для архивации базы данных завершите работу..."). Every archive file is complete or
// not written; files written before a failure stay. Returns how many files were written, with the
// message of the outcome (a database that is not open has been told so by the check of it).
Reported<int> archiveDatabase(Database &db, const QString &archiveFolder, UserPrompt &prompt,
                              ProgressSink *progress = nullptr);

// Puts the tables of an archive back. An archive without one of the needed files is refused
// before anything is touched. Every archive file is unpacked beside the database and checked
// (a sound SQLite file holding its table, of a layout this program reads) before any table is
// replaced; any failure names the bad archive file and leaves the database as it was. In a folder
// the table files are then replaced, each by a rename, the old ones put back should one rename
// fail; tables the archive does not hold are gone afterwards and made anew by the opening. On a
// server the rows are loaded in one transaction. The database is then opened again, an old
// layout upgraded with the usual question. Returns how many tables were restored.
DbResult<int> restoreDatabase(Database &db, const QString &archiveFolder, UserPrompt &prompt,
                              ProgressSink *progress = nullptr);

} // namespace vedolan
