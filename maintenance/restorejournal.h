#pragma once

#include "core/dberror.h"
#include "core/prompt.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vedolan {

// The table files a restore puts in place of the old ones in a folder. Replacing several files
// cannot be one rename, so before the first rename a journal in the database folder names the
// work folder, the old files (moved into "old" of the work folder) and the new ones (moved from
// the work folder into the database folder, each with its size). With it, a restore that was
// killed at any point is finished or rolled back by the next start.
struct RestoreJournal
{
    QString staging;                               // the work folder's name
    QStringList old;                               // table files there were, in order
    std::vector<std::pair<QString, qint64>> fresh; // the restored files and their sizes
};

// Writes the journal into the database folder in one step, synced with its folder.
DbResult<> writeRestoreJournal(const QString &folder, const RestoreJournal &journal);

// Moves the files as the journal says, the journal written (and synced with its folder) before
// the first rename and removed after the last. A rename that fails puts every file back; a
// process killed meanwhile leaves the journal for recoverRestore.
DbResult<> replaceWithJournal(const QString &folder, const RestoreJournal &journal);

// What was found of an interrupted restore.
enum class RestoreRecovery {
    Nothing,    // no restore was interrupted
    Finished,   // every restored file was there: the restore is complete now
    RolledBack, // the old files are back
};

// Finishes or rolls back a restore of the folder that was interrupted; the caller holds the
// folder's exclusive lock. The work folder goes afterwards.
DbResult<RestoreRecovery> recoverRestore(const QString &folder);

// What every start of either program, and every command of the command line, runs before it
// opens the tables of a folder (a server has nothing of it): an interrupted restore is finished
// or rolled back, holding the folder's exclusive lock meanwhile (waiting at most lockMs), and the
// work folders of killed runs are removed. Returns the outcome with its message, when there is
// one to tell; a failure means that the tables must not be opened.
Reported<RestoreRecovery> settleDatabaseFolder(const QString &location, int lockMs = 10000);

} // namespace vedolan
