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
// messages of the outcome.
Reported<int> archiveDatabase(Database &db, const QString &archiveFolder, QuestionAsker &asker,
                              ProgressSink *progress = nullptr);

// What a restore did, before the tables of a folder are opened again: how many tables were
// restored with the messages of the restore, and whether the tables, closed for it, are to be
// opened again (reopenRestored).
struct RestoreOutcome
{
    Reported<int> restored;
    bool reopen = false;
};

// Puts the tables of an archive back. An archive without one of the needed files is refused
// before anything is touched. Every archive file is unpacked beside the database and checked
// (a sound SQLite file holding its table, of a layout this program reads) before any table is
// replaced; any failure names the bad archive file and leaves the database as it was. In a folder
// the table files are then replaced, each by a rename, the old ones put back should one rename
// fail; tables the archive does not hold are gone afterwards and made anew by the opening. On a
// server the rows are loaded in one transaction. The restore's messages are to be told before
// reopenRestored, whose opening may ask its question.
RestoreOutcome restoreDatabase(Database &db, const QString &archiveFolder, QuestionAsker &asker,
                               ProgressSink *progress = nullptr);

// Opens a folder's tables again after a restore, an old layout upgraded with the usual question.
// Returns the restore's result, or the opening's failure after a restore that succeeded, with the
// opening's messages.
Reported<int> reopenRestored(Database &db, const RestoreOutcome &restore, QuestionAsker &asker);

} // namespace vedolan
