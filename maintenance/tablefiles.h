#pragma once

#include "core/database.h"
#include "core/dberror.h"
#include "core/prompt.h"

#include <QString>

#include <functional>

class QSqlQuery;

namespace vedolan {

// Checks of single table files outside the connection of the database, and the guards of the
// maintenance sequences.

enum class FileAccess { ReadOnly, ReadWrite };

// Runs work on a connection of its own to one file (created when writing) and removes the
// connection afterwards. A file that cannot be opened is named by named.
DbResult<> onFile(const QString &path, const QString &named, FileAccess access,
                  const std::function<DbResult<>(QSqlQuery &)> &work);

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
// Renames a file over another one in one step (both in one file system).
DbResult<> renameFile(const QString &from, const QString &to);

// Ends the progress window on every way out.
struct ProgressRun
{
    ProgressRun(ProgressSink *sink, const QString &text, int maximum) : sink(sink)
    {
        if (sink)
            sink->start(text, maximum);
    }
    ~ProgressRun()
    {
        if (sink)
            sink->finish();
    }
    void step() const
    {
        if (sink)
            sink->step();
    }
    ProgressSink *sink;
};

// Gives the exclusive lock back on every way out.
struct ExclusiveHold
{
    explicit ExclusiveHold(Database &db) : db(db) {}
    ~ExclusiveHold() { db.releaseExclusive(); }
    Database &db;
};

} // namespace vedolan
