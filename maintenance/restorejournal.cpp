/*
 * Swaps restored table files into a database folder so that a run killed midway can be finished or
 * undone on the next start. replaceWithJournal first writes a journal naming the work folder, the
 * old files and the new files with their sizes. JournalFiles::forward then moves the old files
 * into the "old" subfolder of the work folder and the new ones from the work folder into place;
 * back() reverses those moves, and close() syncs the folders and removes the journal.
 * recoverRestore reads a journal left behind, rolls forward when every new file is present at its
 * recorded size, rolls back when every old file can be found, and otherwise reports damage.
 * settleDatabaseFolder runs that under the folder's exclusive lock and then sweeps away leftover
 * work folders.
 */
#include "restorejournal.h"

#include "maintenancemessages.h"
#include "tablefiles.h"

#include "core/database.h"
#include "core/filelock.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "core/stagingfolder.h"
#include "settings/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace vedolan {

namespace {

// First line of every journal; parseJournal rejects any text whose first line differs.
const QByteArray kHeader = QByteArrayLiteral("vedolan-restore 1");
// Subfolder of the work folder that receives the old files while new ones take their names.
const QString kOld = QStringLiteral("old");

QString at(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// Writes one entry per line with words split by single spaces, matching what parseJournal splits
// on; a fresh entry ("t.db", 4096) becomes "new t.db 4096".
QByteArray journalText(const RestoreJournal &journal)
{
    QByteArray text = kHeader + '\n';
    text += "staging " + QFile::encodeName(journal.staging) + '\n';
    for (const QString &name : journal.old)
        text += "old " + QFile::encodeName(name) + '\n';
    for (const auto &[name, size] : journal.fresh)
        text += "new " + QFile::encodeName(name) + ' ' + QByteArray::number(size) + '\n';
    return text;
}

// A plain name of a file in the folder: never a path that leads elsewhere.
bool plainName(const QString &name)
{
    // Every name is joined to a folder by at(), so rejecting '/', "." and ".." keeps every rename
    // inside the database folder and its work folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Any line it does not understand makes the whole journal unreadable (nullopt) rather than partly
// used.
std::optional<RestoreJournal> parseJournal(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) != kHeader)
        return std::nullopt;
    RestoreJournal journal;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The final newline leaves an empty last element, which is skipped here.
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> words = lines[i].split(' ');
        // value(1) gives an empty array for a one-word line, which plainName then rejects.
        const QString name = QFile::decodeName(words.value(1));
        if (!plainName(name))
            return std::nullopt;
        bool sized = true;
        if (words.size() == 2 && words[0] == "staging" &&
            name.startsWith(QLatin1String(".vedolan-")))
            journal.staging = name;
        else if (words.size() == 2 && words[0] == "old")
            journal.old.append(name);
        else if (words.size() == 3 && words[0] == "new")
            journal.fresh.emplace_back(name, words[2].toLongLong(&sized));
        else
            return std::nullopt;
        if (!sized)
            return std::nullopt;
    }
    // Every path of the work folder is derived from the staging name, so a journal without one
    // cannot be acted on.
    if (journal.staging.isEmpty())
        return std::nullopt;
    return journal;
}

// Where each file of an interrupted restore is: every step below looks before it moves, so that
// a recovery that is itself killed is taken up again by the next one.
class JournalFiles
{
public:
    JournalFiles(const QString &folder, const RestoreJournal &journal)
        : m_folder(folder), m_staging(at(folder, journal.staging)), m_journal(journal)
    {
    }

    // A name absent from the work folder counts as moved, so a new file missing everywhere is
    // treated as moved and freshComplete then fails to find it in the database folder.
    bool moved(const QString &name) const { return !QFileInfo::exists(at(m_staging, name)); }
    // Used by oldComplete: when a name is both old and new, the file in the folder is the restored
    // one once it has been moved in.
    bool restoring(const QString &name) const
    {
        for (const auto &f : m_journal.fresh) {
            if (f.first == name)
                return true;
        }
        return false;
    }

    // Every restored file is there, in the work folder or already in place.
    bool freshComplete() const
    {
        for (const auto &[name, size] : m_journal.fresh) {
            // Example: a new "t.db" of 4096 bytes still in the work folder is checked there, once
            // gone from it in the database folder; any other size in either place fails.
            const QFileInfo file(moved(name) ? at(m_folder, name) : at(m_staging, name));
            if (!file.isFile() || file.size() != size)
                return false;
        }
        return true;
    }
    // Every old file is there, put aside or still in place.
    bool oldComplete() const
    {
        for (const QString &name : m_journal.old) {
            // An old file is accounted for when it is in "old", or is still in the folder and is
            // not a same-named restored file already moved in.
            if (!QFileInfo::exists(at(oldFolder(), name)) &&
                !(QFileInfo::exists(at(m_folder, name)) && (!restoring(name) || !moved(name))))
                return false;
        }
        return true;
    }

    // The old files aside (those still in place), then the restored ones in.
    DbResult<> forward() const
    {
        // mkpath also succeeds when the folder exists, so a rerun after an interrupted forward
        // proceeds.
        if (!QDir().mkpath(oldFolder()))
            return folderFailure(oldFolder(), errno);
        for (const QString &name : m_journal.old) {
            // Old files already in "old" or absent are skipped so the step can repeat; they go
            // aside before any new file arrives, so no same-named old file is renamed over.
            if (!QFileInfo::exists(at(oldFolder(), name)) && QFileInfo::exists(at(m_folder, name)))
                if (const DbResult<> done = renameFile(at(m_folder, name), at(oldFolder(), name));
                    !done)
                    return done;
        }
        for (const auto &f : m_journal.fresh) {
            if (!moved(f.first))
                if (const DbResult<> done =
                        renameFile(at(m_staging, f.first), at(m_folder, f.first));
                    !done)
                    return done;
        }
        return {};
    }
    // The restored files back into the work folder, then the old ones back in place.
    DbResult<> back() const
    {
        // Restored files leave first: an old file renamed back before a same-named restored file
        // would replace it, and the loop below would then carry the old file off to the work
        // folder.
        for (const auto &f : m_journal.fresh) {
            if (moved(f.first) && QFileInfo::exists(at(m_folder, f.first)))
                if (const DbResult<> done =
                        renameFile(at(m_folder, f.first), at(m_staging, f.first));
                    !done)
                    return done;
        }
        for (const QString &name : m_journal.old) {
            if (QFileInfo::exists(at(oldFolder(), name)))
                if (const DbResult<> done = renameFile(at(oldFolder(), name), at(m_folder, name));
                    !done)
                    return done;
        }
        return {};
    }

    // The moves made durable, then the journal gone.
    DbResult<> close() const
    {
        // The renames are made durable before the journal goes, so a crash cannot lose the moves
        // while the journal that explains them is already gone; ENOENT is accepted so a repeated
        // close succeeds.
        syncFolder(oldFolder());
        syncFolder(m_staging);
        syncFolder(m_folder);
        const QString path = at(m_folder, restoreJournalName());
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return systemFailure(DbFault::Failed, path, QStringLiteral("Не удалось удалить файл"),
                                 errno);
        // The folder is synced again so that the journal's removal is durable too.
        syncFolder(m_folder);
        return {};
    }

    QString oldFolder() const { return at(m_staging, kOld); }
    const QString &staging() const { return m_staging; }

private:
    QString m_folder;
    QString m_staging;
    const RestoreJournal &m_journal;
};

} // namespace

DbResult<> writeRestoreJournal(const QString &folder, const RestoreJournal &journal)
{
    return replaceFileDurably(at(folder, restoreJournalName()), journalText(journal));
}

DbResult<> replaceWithJournal(const QString &folder, const RestoreJournal &journal)
{
    const JournalFiles files(folder, journal);
    // The unpacked files are synced by their writer; their names in the work folder now.
    syncFolder(files.staging());
    // The journal is durable before the first rename, so a kill at any later point leaves it for
    // recoverRestore.
    if (const DbResult<> written = writeRestoreJournal(folder, journal); !written)
        return written;
    DbResult<> done = files.forward();
    if (!done) {
        // Every file goes back where it was; should that fail too, the journal stays for the
        // next start.
        if (!files.back())
            return done;
    }
    // After a successful roll-back the forward error is still returned; a close failure is
    // reported only when the moves themselves succeeded, so the first error wins.
    if (const DbResult<> closed = files.close(); !closed && done)
        return closed;
    return done;
}

DbResult<RestoreRecovery> recoverRestore(const QString &folder)
{
    const QString path = at(folder, restoreJournalName());
    // A journal that was being written when its run was killed: nothing was moved yet.
    QFile::remove(path + QStringLiteral(".tmp"));
    if (!QFileInfo::exists(path))
        return RestoreRecovery::Nothing;
    QString error;
    const std::optional<QByteArray> text = readWholeFile(path, &error);
    // An unreadable journal fails with Failed, while one that reads but does not parse is reported
    // as Damaged.
    if (!text)
        return DbError{DbFault::Failed, path, error, {}};
    const std::optional<RestoreJournal> journal = parseJournal(*text);
    if (!journal)
        return DbError{
            DbFault::Damaged, path, QStringLiteral("Журнал восстановления поврежден"), {}};
    const JournalFiles files(folder, *journal);
    RestoreRecovery outcome = RestoreRecovery::Finished;
    DbResult<> done;
    // Finishing comes first: when every restored file is present at its size, the restore is
    // completed even if every old file could also be found.
    if (files.freshComplete()) {
        done = files.forward();
    } else if (files.oldComplete()) {
        outcome = RestoreRecovery::RolledBack;
        done = files.back();
    } else {
        // With neither set complete nothing is moved and the journal stays for inspection.
        return DbError{DbFault::Damaged,
                       path,
                       QStringLiteral("Нет ни всех восстановленных, ни всех прежних файлов таблиц"),
                       {}};
    }
    // close runs only after the moves succeeded; otherwise the journal stays so the next start
    // tries again.
    if (done)
        done = files.close();
    if (!done)
        return done.error();
    // This also deletes the old table files kept in "old", which is why it waits until the journal
    // is gone.
    QDir(files.staging()).removeRecursively();
    return outcome;
}

Reported<RestoreRecovery> settleDatabaseFolder(const QString &location, int lockMs)
{
    const Database db(location);
    // A location that cannot be resolved, or a server, has no folder to settle.
    if (!db.location() || db.location()->isServer())
        return {RestoreRecovery::Nothing, {}};
    const QString folder = db.folder();
    const QString journal = at(folder, restoreJournalName());
    // The lock is taken only when a journal or its temporary exists; the temporary matters because
    // recoverRestore removes it.
    if (!QFileInfo::exists(journal) && !QFileInfo::exists(journal + QStringLiteral(".tmp"))) {
        sweepStagingFolders(folder);
        return {RestoreRecovery::Nothing, {}};
    }
    DbResult<RestoreRecovery> recovered;
    {
        FileLock alone;
        // Nothing is moved unless the exclusive lock is taken; a timeout or a lock file that
        // cannot be opened becomes the failure.
        switch (alone.lockExclusive(db.lockPath(), lockMs)) {
        case LockWait::Taken:
            recovered = recoverRestore(folder);
            break;
        case LockWait::TimedOut:
            recovered = lockedFailure(db.lockPath(), lockMs);
            break;
        case LockWait::NoFile:
        case LockWait::CannotOpen:
            recovered = systemFailure(DbFault::Failed, db.lockPath(),
                                      QStringLiteral("Не удалось открыть файл блокировки"), errno);
            break;
        }
    }
    // A failure comes with a warning, and the caller must not open the tables.
    if (!recovered)
        return {recovered,
                {{msg::withCause(msg::interruptedRestoreUnresolved(), recovered.error().text()),
                  msg::interruptedRestoreCaption(), Icon::Warning}}};
    sweepStagingFolders(folder);
    // Nothing here means only a leftover temporary journal was found, so there is nothing to tell.
    if (*recovered == RestoreRecovery::Nothing)
        return {recovered, {}};
    return {recovered,
            {{msg::interruptedRestore(*recovered == RestoreRecovery::Finished, folder),
              msg::interruptedRestoreCaption(), Icon::Information}}};
}

} // namespace vedolan
