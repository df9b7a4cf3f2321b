#pragma once

#include "core/database.h"
#include "core/dberror.h"
#include "core/prompt.h"
#include "core/tablefilestorage.h"

#include <QString>

namespace vedolan {

// The checks of single table files (core/tablefilestorage.h), and the guards of the
// maintenance sequences.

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
