#pragma once

#include "core/dberror.h"

#include <QString>

namespace vedolan {

class Database;
class ProgressSink;
class UserPrompt;

// A table file recovered from a damaged one.
struct RecoveredTable
{
    int rows = 0;    // rows of the table that came back
    QString damaged; // where the damaged file was kept
};

// Saves what can be read of a damaged table file into a new
// file, which must be sound and hold the table; then the damaged file is kept beside it as
// "<file>.damaged" and the new one takes its name. The rows are read past the indexes first
// (enough when only index pages are damaged), else by the sqlite3 program's recovery, whose
// wait has a limit.
DbResult<RecoveredTable> recoverTableFile(const QString &path, const QString &table,
                                          int limitMs = 600000);

// Repairs the tables. In a folder, with the folder to this copy alone, a table file whose
// integrity check fails is recovered first (told with the number of rows that came back). Then,
// on both kinds, the primary keys are rebuilt, the five secondary indexes dropped and made again
// and the tables packed: 23 steps of the gauge. Every failure is told and stops the repair; the
// tables are open again afterwards. A repair that ran to its end says so.
DbResult<> repairDatabase(Database &db, UserPrompt &prompt, ProgressSink *progress = nullptr);

} // namespace vedolan
