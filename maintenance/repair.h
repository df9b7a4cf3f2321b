#pragma once

#include "core/dberror.h"
#include "core/prompt.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vedolan {

class Database;
class ProgressSink;

// A table file recovered from a damaged one.
struct RecoveredTable
{
    int rows = 0; // rows of the table that came back
    // Rows that did not come back, when the damaged file still tells how many it held (its table
    // or an index of it reads to the end).
    std::optional<int> lost;
    int lostAtLeast = 0; // rows found on pages cut off from the table that could not go back
    QString damaged;     // where the damaged file was kept
};

// Saves what can be read of a damaged table file into a new file, which must be sound and hold
// the table; then the damaged file is kept beside it as "<file>.damaged" and the new one takes
// its name. SQLite's recovery reads every page that is left: the rows of every page the table
// still reaches come back, and rows of pages cut off from it go back into the table where they
// fit its columns and their keys are free. A file that gives back fewer than leastRows rows is
// left as it is.
DbResult<RecoveredTable> recoverTableFile(const QString &path, const QString &table,
                                          int leastRows = 0);

// The table files of a folder database that SQLite's quick check finds damaged, each with its
// findings; none for a server.
std::vector<DbError> damagedTableFiles(const Database &db);

// A repair of the tables, in two steps: what the first has to say is told before the second
// opens the tables, which may ask to convert an old database.
//
// The first step: in a folder, with the folder to this copy alone, each table file whose integrity
// check fails is recovered, with a message giving the rows that came back and were lost. The
// tables of a folder are closed afterwards; a failure stops the repair. Nothing on a server.
Reported<> recoverDamagedTables(Database &db);

// The second step: the tables opened again; then, unless the first step failed, on both kinds the
// primary keys rebuilt, the five secondary indexes dropped and made again and the tables packed:
// 23 steps of the gauge. The first failure stops the repair and comes back with its message; a
// repair that ran to its end says so.
// The reservations of offcuts older than `days` before `now` are released then, and a line
// names how many and for which orders.
Reported<> rebuildTables(Database &db, const DbResult<> &recovered, QuestionAsker &asker,
                         ProgressSink *progress = nullptr, int days = 14,
                         const QDateTime &now = QDateTime::currentDateTimeUtc());

// Releases the offcut reservations made more than `days` before `now`: the line that tells it
// (none when nothing was released), or the failure's message.
Notices releaseExpiredReservations(Database &db, QuestionAsker &asker, int days,
                                   const QDateTime &now);

} // namespace vedolan
