/*
 * Archives a database into one compressed file per table, described by a manifest, and puts the
 * tables back from such an archive. archiveDatabase holds the database alone and snapshots every
 * table into a staging folder. It then compresses each table into the archive folder, writing the
 * manifest as unfinished before the first file and as finished, with the file list, after the
 * last. restoreDatabase checks the needed files and the manifest, then unpacks and checks every
 * file into staging. A folder database is closed and locked first, with any interrupted restore
 * settled before unpacking. The unpacked files are then renamed in under a journal (folder) or
 * copied row by row (server). reopenRestored opens a folder's tables again afterwards.
 */
#include "archive.h"

#include "archivemanifest.h"
#include "compressor.h"
#include "maintenancemessages.h"
#include "restorejournal.h"
#include "tablefiles.h"

#include "core/database.h"
#include "core/dbcopy.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "core/stagingfolder.h"
#include "core/tablelayout.h"
#include "core/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <memory>

namespace vedolan {

namespace {

// A plain join with no cleanup of separators.
QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// The refusal of a database whose tables are not open; its message has come with the check.
DbError notOpen(const Database &db)
{
    return DbError{DbFault::NotOpen, db.displayName(), msg::tablesNotOpen(), {}};
}

// A failure of the archive, with its message.
Reported<int> archiveFailed(const DbError &error, const QString &message)
{
    // A failure carries the error and exactly one warning notice.
    return {error, {{message, msg::errorCaption(), Icon::Warning}}};
}
Reported<int> archiveFailed(const DbError &error)
{
    return archiveFailed(error, error.text());
}

// The table files of every table, taken from the open database into the folder; the messages of
// opening a server's snapshot when that fails.
Reported<> takeSnapshot(Database &db, const QString &folder, QuestionAsker &asker)
{
    // For a server, the snapshot is a new folder database in the staging folder; opening it may
    // ask through the asker. The snapshot is closed before the copy's result is checked, so its
    // files are released on both paths. A folder database has its table files copied directly.
    if (db.location()->isServer()) {
        Database snapshot(folder, db.waits());
        if (Reported<> opened = snapshot.OpenDatabase(asker); !opened)
            return opened;
        const DbResult<CopyCount> copied = copyDatabase(db, snapshot, false);
        snapshot.close();
        if (!copied)
            return {copied.error(), {}};
        return {};
    }
    return {copyTableFiles(db, folder), {}};
}

// Unpacks every archive file there is into the folder and checks it; the tables unpacked.
DbResult<QStringList> unpack(const QString &archiveFolder, const QString &folder,
                             const std::optional<ArchiveManifest> &manifest,
                             const DatabaseWaits &waits, const ProgressRun &progress)
{
    QStringList tables;
    for (const ArchiveEntry &e : archiveEntries()) {
        const QString source = inFolder(archiveFolder, e.fileName());
        // Missing files are skipped here; restoreDatabase has already refused an archive without a
        // needed file.
        if (!QFileInfo::exists(source))
            continue;
        const QString target = inFolder(folder, e.table + QStringLiteral(".db"));
        // Without a manifest, the unpack runs with default limits and no recorded size.
        UnpackLimits limits;
        // Held against the archive before anything was unpacked: every file there is listed.
        if (manifest)
            limits.recordedSize = manifest->find(e.fileName())->unpacked;
        if (const DbResult<> done = DecompressFile(source, target, limits); !done)
            return done.error();
        if (const DbResult<> sound = checkTableFile(target, e.table, source); !sound)
            return sound.error();
        tables.append(e.table);
        // Progress advances only for files that exist, so the run may end below its count of nine.
        progress.step();
    }
    // The layout: each file of this program's tables, of the final layout or an older one.
    ProbeResult probe = probeDatabase(folder, false, waits);
    if (!probe.ok) {
        // The probe names a staged table file; it is mapped back to the archive file by base name,
        // for example ".../details.db" to "details_db.dat", so the error names the file the user
        // supplied.
        const QString table = QFileInfo(probe.error.where).completeBaseName();
        for (const ArchiveEntry &e : archiveEntries()) {
            if (e.table == table)
                probe.error.where = inFolder(archiveFolder, e.fileName());
        }
        return probe.error;
    }
    return tables;
}

// Puts the unpacked files in place of the table files, each by a rename, under a journal that
// lets the next start finish or undo a restore killed halfway. The old files (and a journal of
// SQLite left beside one) go into the work folder.
DbResult<> replaceTables(const QString &dbFolder, const StagingFolder &staging,
                         const QStringList &tables)
{
    RestoreJournal journal;
    journal.staging = staging.name();
    // Every final-layout file that exists, and its SQLite "-journal", is listed as old, including
    // tables the archive lacks, so those disappear.
    for (const TableDef &t : finalLayout()) {
        for (const QString &name : {t.fileName(), t.fileName() + QStringLiteral("-journal")}) {
            if (QFileInfo::exists(inFolder(dbFolder, name)))
                journal.old.append(name);
        }
    }
    for (const QString &table : tables) {
        const QString name = table + QStringLiteral(".db");
        // Each fresh file is recorded with its staged size, for the journal that lets a later
        // start finish or undo the replacement.
        journal.fresh.emplace_back(name, QFileInfo(inFolder(staging.path(), name)).size());
    }
    return replaceWithJournal(dbFolder, journal);
}

// The manifest of the archive folder, when it has one, held against the files there: a run that
// did not finish, a file that differs from its entry, or one the manifest does not list is
// refused, naming the file.
DbResult<std::optional<ArchiveManifest>> checkManifest(const QString &archiveFolder)
{
    DbResult<std::optional<ArchiveManifest>> read = readManifest(archiveFolder);
    // A read error, or a folder with no manifest, is returned as is; an archive without a manifest
    // is accepted unchecked.
    if (!read || !read->has_value())
        return read;
    const ArchiveManifest &manifest = **read;
    const QString manifestPath = inFolder(archiveFolder, manifestName());
    if (!manifest.finished)
        return DbError{DbFault::Refused, manifestPath, msg::archiveUnfinished(), {}};
    for (const ArchiveEntry &e : archiveEntries()) {
        const QString path = inFolder(archiveFolder, e.fileName());
        const ArchiveManifest::File *listed = manifest.find(e.fileName());
        if (!listed) {
            if (QFileInfo::exists(path))
                return DbError{DbFault::Refused, path, msg::archiveFileNotListed(), {}};
            continue;
        }
        if (!QFileInfo::exists(path))
            return DbError{DbFault::Refused, path, msg::archiveFileMissing(), {}};
        // The file is described again, with the unpacked size the manifest recorded, and compared
        // by both size and SHA-256.
        const DbResult<ArchiveManifest::File> found = describeFile(path, listed->unpacked);
        if (!found)
            return found.error();
        if (found->size != listed->size || found->sha256 != listed->sha256)
            return DbError{DbFault::Refused, path, msg::archiveFileDisagrees(), {}};
    }
    return read;
}

} // namespace

const std::vector<ArchiveEntry> &archiveEntries()
{
    // Built once on first call; this order governs writing, checking and the progress count.
    static const std::vector<ArchiveEntry> entries = {
        {QStringLiteral("zakaz"), true},       {QStringLiteral("details"), true},
        {QStringLiteral("doplist"), true},     {QStringLiteral("addoth"), false},
        {QStringLiteral("matherials"), false}, {QStringLiteral("un_kat"), false},
        {QStringLiteral("un_list"), false},    {QStringLiteral("un_dtls"), false},
        {QStringLiteral("info"), false},
    };
    return entries;
}

Reported<int> archiveDatabase(Database &db, const QString &archiveFolder, QuestionAsker &asker,
                              ProgressSink *progress)
{
    // The order matters: open check, staging folder in the archive folder, then exclusive access.
    // The hold's scope ends before the success result, and every early return inside it releases
    // the hold as well.
    if (const Reported<> open = db.checkOpen(); !open)
        return {notOpen(db), open.notices};
    DbError error;
    const std::unique_ptr<StagingFolder> staging = StagingFolder::create(archiveFolder, &error);
    if (!staging)
        return archiveFailed(error);
    if (const DbResult<> alone = db.takeExclusive(); !alone)
        return archiveFailed(alone.error(), msg::archiveBusy());
    int written = 0;
    {
        ExclusiveHold hold(db);
        sweepStagingFolders(db.folder());
        const ProgressRun run(progress, msg::archiveProgress(), int(archiveEntries().size()));
        if (const Reported<> taken = takeSnapshot(db, staging->path(), asker); !taken) {
            // The snapshot's own notices come first, followed by the archive failure's warning.
            Reported<int> failed = archiveFailed(taken.result.error());
            failed.notices.insert(failed.notices.begin(), taken.notices.begin(),
                                  taken.notices.end());
            return failed;
        }
        // The manifest says "unfinished" while the files are replaced one by one, and lists them
        // only when the last one is written.
        ArchiveManifest manifest;
        // The manifest goes out unfinished before any archive file is overwritten, so a run killed
        // midway leaves a manifest that checkManifest refuses.
        manifest.run = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (const DbResult<> begun = writeManifest(archiveFolder, manifest); !begun)
            return archiveFailed(begun.error());
        for (const ArchiveEntry &e : archiveEntries()) {
            const QString source = inFolder(staging->path(), e.table + QStringLiteral(".db"));
            const QString target = inFolder(archiveFolder, e.fileName());
            DbResult<> done = CompressFile(source, target);
            if (done) {
                const DbResult<ArchiveManifest::File> file =
                    describeFile(target, QFileInfo(source).size());
                if (file)
                    manifest.files.push_back(*file);
                else
                    done = file.error();
            }
            // On failure, the files already written and the unfinished manifest stay in place.
            if (!done)
                return archiveFailed(done.error());
            ++written;
            run.step();
        }
        manifest.finished = true;
        if (const DbResult<> ended = writeManifest(archiveFolder, manifest); !ended)
            return archiveFailed(ended.error());
    }
    return {written, {{msg::archiveDone(), msg::archiveDoneCaption(), Icon::Information}}};
}

RestoreOutcome restoreDatabase(Database &db, const QString &archiveFolder, QuestionAsker &asker,
                               ProgressSink *progress)
{
    auto refused = [](const DbError &error, const QString &message,
                      const QString &caption) -> RestoreOutcome {
        return {{error, {{message, caption, Icon::Warning}}}, false};
    };
    // The needed files are checked before the lock, the staging folder or any closing.
    for (const ArchiveEntry &e : archiveEntries()) {
        if (e.needed && !QFileInfo(inFolder(archiveFolder, e.fileName())).isFile())
            return refused(DbError{DbFault::Refused,
                                   inFolder(archiveFolder, e.fileName()),
                                   QStringLiteral("Нет файла архива"),
                                   {}},
                           msg::archiveIncomplete(), msg::restoreFailedCaption());
    }
    const DbResult<std::optional<ArchiveManifest>> manifest = checkManifest(archiveFolder);
    if (!manifest)
        return refused(manifest.error(), manifest.error().text(), msg::restoreFailedCaption());
    if (!db.location())
        return refused(db.location().error(), db.location().error().text(), msg::errorCaption());
    const bool server = db.location()->isServer();
    if (server) {
        // A server database must already be open; a folder database is closed below in any case.
        if (const Reported<> open = db.checkOpen(); !open)
            return {{notOpen(db), open.notices}, false};
    }

    // A folder is replaced file by file: its tables closed, the lock file held alone. A restore
    // that was killed there is settled first.
    FileLock alone;
    // Whether the database was open decides reopening after a refusal or failure; after a
    // successful folder restore it is always reopened.
    const bool wasOpen = db.isOpen();
    if (!server) {
        db.close();
        // A zero wait means any other holder of the lock makes the restore busy at once; the
        // tables were already closed, so reopening follows their earlier state.
        if (alone.lockExclusive(db.lockPath(), 0) != LockWait::Taken) {
            RestoreOutcome busy =
                refused(lockedFailure(db.lockPath(), 0), msg::restoreBusy(), msg::errorCaption());
            busy.reopen = wasOpen;
            return busy;
        }
    }
    Notices notices;
    DbResult<> done;
    if (!server) {
        // Runs under the lock, before any new staging; the notice says whether the interrupted
        // restore was finished or undone.
        const DbResult<RestoreRecovery> recovered = recoverRestore(db.folder());
        if (!recovered)
            done = recovered.error();
        else if (*recovered != RestoreRecovery::Nothing)
            notices.push_back(
                {msg::interruptedRestore(*recovered == RestoreRecovery::Finished, db.folder()),
                 msg::interruptedRestoreCaption(), Icon::Information});
    }
    DbError error;
    std::unique_ptr<StagingFolder> staging;
    if (done) {
        // A folder's staging lies in the database folder, beside the files it replaces; a server's
        // staging goes to the temporary folder.
        staging = StagingFolder::create(server ? QDir::tempPath() : db.folder(), &error);
        if (!staging)
            done = error;
    }
    DbResult<QStringList> tables;
    if (done) {
        const ProgressRun run(progress, msg::restoreProgress(), int(archiveEntries().size()));
        tables = unpack(archiveFolder, staging->path(), *manifest, db.waits(), run);
        if (!tables)
            done = tables.error();
    }
    if (done && server) {
        Database source(staging->path(), db.waits());
        // A declined question on opening the staged tables becomes a declined result rather than
        // an error.
        if (const Reported<> opened = source.OpenDatabase(asker); !opened)
            return {{opened.result.failed() ? DbResult<int>(opened.result.error())
                                            : DbResult<int>::declined(),
                     opened.notices},
                    false};
        if (done = db.takeExclusive(); !done)
            return refused(done.error(), msg::restoreBusy(), msg::errorCaption());
        ExclusiveHold hold(db);
        const DbResult<CopyCount> copied = copyDatabase(source, db, true);
        if (!copied)
            done = copied.error();
    } else if (done) {
        done = replaceTables(db.folder(), *staging, *tables);
    }
    // The staging folder is dropped while the folder lock is still held, and only then is the lock
    // released.
    staging.reset();
    alone.unlock();
    if (!done) {
        notices.push_back({done.error().text(), msg::restoreFailedCaption(), Icon::Warning});
        return {{done.error(), notices}, !server && wasOpen};
    }
    notices.push_back({msg::restoreDone(), msg::restoreDoneCaption(), Icon::Information});
    // The count is the number of tables actually unpacked, which can be fewer than nine.
    return {{int(tables->size()), notices}, !server};
}

Reported<int> reopenRestored(Database &db, const RestoreOutcome &restore, QuestionAsker &asker)
{
    // When nothing is to be reopened, the restore's result passes through; its notices were
    // already given by the caller.
    if (!restore.reopen)
        return {restore.restored.result, {}};
    Reported<> opened = db.OpenDatabase(asker);
    // An opening failure replaces the result only after a successful restore; after a failed
    // restore, the restore's error is kept and only the opening's notices are added.
    if (restore.restored.result && !opened.result)
        return {opened.result.failed() ? DbResult<int>(opened.result.error())
                                       : DbResult<int>::declined(),
                std::move(opened.notices)};
    return {restore.restored.result, std::move(opened.notices)};
}

} // namespace vedolan
