#include "archive.h"

#include "compressor.h"
#include "maintenancemessages.h"
#include "tablefiles.h"

#include "core/database.h"
#include "core/dbcopy.h"
#include "core/messages.h"
#include "core/prompt.h"
#include "core/tablelayout.h"
#include "core/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

namespace vedolan {

namespace {

QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

template <typename T>
DbResult<T> told(UserPrompt &prompt, const DbError &error,
                 const QString &caption = msg::errorCaption())
{
    prompt.tell(error.text(), caption, Icon::Warning);
    return error;
}

std::unique_ptr<QTemporaryDir> stagingFolder(const QString &beside, DbError *error)
{
    if (!QDir().mkpath(beside)) {
        *error = systemFailure(DbFault::FolderFailed, beside,
                               QStringLiteral("Не удалось создать папку"), errno);
        return nullptr;
    }
    auto dir = std::make_unique<QTemporaryDir>(inFolder(beside, QStringLiteral(".vedolan-XXXXXX")));
    if (!dir->isValid()) {
        *error = DbError{DbFault::FolderFailed, beside,
                         QStringLiteral("Не удалось создать временную папку"), dir->errorString()};
        return nullptr;
    }
    return dir;
}

// The table files of every table, taken from the open database into the folder.
DbResult<> takeSnapshot(Database &db, const QString &folder, UserPrompt &prompt)
{
    if (db.location()->isServer()) {
        Database snapshot(folder, db.waits());
        if (const DbResult<> opened = snapshot.OpenDatabase(prompt); !opened)
            return opened;
        const DbResult<CopyCount> copied = copyDatabase(db, snapshot, false);
        snapshot.close();
        if (!copied)
            return copied.error();
        return {};
    }
    // VACUUM INTO writes a consistent copy even of a file another connection is writing.
    QSqlQuery q = db.query();
    for (const TableDef &t : finalLayout()) {
        q.prepare(QStringLiteral("VACUUM ") + t.schema() + QStringLiteral(" INTO ?"));
        q.addBindValue(inFolder(folder, t.fileName()));
        if (!q.exec())
            return db.failure(q.lastError());
    }
    return {};
}

// Unpacks every archive file there is into the folder and checks it; the tables unpacked.
DbResult<QStringList> unpack(const QString &archiveFolder, const QString &folder,
                             const DatabaseWaits &waits, const ProgressRun &progress)
{
    QStringList tables;
    for (const ArchiveEntry &e : archiveEntries()) {
        const QString source = inFolder(archiveFolder, e.fileName());
        if (!QFileInfo::exists(source))
            continue;
        const QString target = inFolder(folder, e.table + QStringLiteral(".db"));
        if (const DbResult<> done = DecompressFile(source, target); !done)
            return done.error();
        if (const DbResult<> sound = checkTableFile(target, e.table, source); !sound)
            return sound.error();
        tables.append(e.table);
        progress.step();
    }
    // The layout: each file of this program's tables, of the final layout or an older one.
    ProbeResult probe = probeDatabase(folder, false, waits);
    if (!probe.ok) {
        const QString table = QFileInfo(probe.error.where).completeBaseName();
        for (const ArchiveEntry &e : archiveEntries()) {
            if (e.table == table)
                probe.error.where = inFolder(archiveFolder, e.fileName());
        }
        return probe.error;
    }
    return tables;
}

// Puts the unpacked files in place of the table files, each by a rename. The old files (and a
// journal left beside one) go into the staging folder first; should any rename fail, every file
// goes back where it was.
DbResult<> replaceTables(const QString &dbFolder, const QString &staging, const QStringList &tables)
{
    const QString old = inFolder(staging, QStringLiteral("old"));
    if (!QDir().mkpath(old))
        return systemFailure(DbFault::FolderFailed, old, QStringLiteral("Не удалось создать папку"),
                             errno);
    std::vector<std::pair<QString, QString>> moved;
    auto move = [&moved](const QString &from, const QString &to) {
        const DbResult<> done = renameFile(from, to);
        if (done)
            moved.emplace_back(from, to);
        return done;
    };
    DbResult<> done;
    for (const TableDef &t : finalLayout()) {
        for (const QString &name : {t.fileName(), t.fileName() + QStringLiteral("-journal")}) {
            if (done && QFileInfo::exists(inFolder(dbFolder, name)))
                done = move(inFolder(dbFolder, name), inFolder(old, name));
        }
    }
    for (const QString &table : tables) {
        const QString name = table + QStringLiteral(".db");
        if (done)
            done = move(inFolder(staging, name), inFolder(dbFolder, name));
    }
    if (!done) {
        for (auto back = moved.rbegin(); back != moved.rend(); ++back)
            renameFile(back->second, back->first);
    }
    return done;
}

} // namespace

const std::vector<ArchiveEntry> &archiveEntries()
{
    static const std::vector<ArchiveEntry> entries = {
        {QStringLiteral("zakaz"), true},       {QStringLiteral("details"), true},
        {QStringLiteral("doplist"), true},     {QStringLiteral("addoth"), false},
        {QStringLiteral("matherials"), false}, {QStringLiteral("un_kat"), false},
        {QStringLiteral("un_list"), false},    {QStringLiteral("un_dtls"), false},
        {QStringLiteral("info"), false},
    };
    return entries;
}

DbResult<int> archiveDatabase(Database &db, const QString &archiveFolder, UserPrompt &prompt,
                              ProgressSink *progress)
{
    if (!db.checkOpen(prompt))
        return DbError{DbFault::NotOpen,
                       db.displayName(),
                       QStringLiteral("Таблицы базы данных не открыты"),
                       {}};
    DbError error;
    const std::unique_ptr<QTemporaryDir> staging = stagingFolder(archiveFolder, &error);
    if (!staging)
        return told<int>(prompt, error);
    if (const DbResult<> alone = db.takeExclusive(); !alone) {
        prompt.tell(msg::archiveBusy(), msg::errorCaption(), Icon::Warning);
        return alone.error();
    }
    int written = 0;
    {
        ExclusiveHold hold(db);
        const ProgressRun run(progress, msg::archiveProgress(), int(archiveEntries().size()));
        if (const DbResult<> taken = takeSnapshot(db, staging->path(), prompt); !taken)
            return told<int>(prompt, taken.error());
        for (const ArchiveEntry &e : archiveEntries()) {
            const DbResult<> done =
                CompressFile(inFolder(staging->path(), e.table + QStringLiteral(".db")),
                             inFolder(archiveFolder, e.fileName()));
            if (!done)
                return told<int>(prompt, done.error());
            ++written;
            run.step();
        }
    }
    prompt.tell(msg::archiveDone(), msg::archiveDoneCaption(), Icon::Information);
    return written;
}

DbResult<int> restoreDatabase(Database &db, const QString &archiveFolder, UserPrompt &prompt,
                              ProgressSink *progress)
{
    for (const ArchiveEntry &e : archiveEntries()) {
        if (e.needed && !QFileInfo(inFolder(archiveFolder, e.fileName())).isFile()) {
            prompt.tell(msg::archiveIncomplete(), msg::restoreFailedCaption(), Icon::Warning);
            return DbError{DbFault::Refused,
                           inFolder(archiveFolder, e.fileName()),
                           QStringLiteral("Нет файла архива"),
                           {}};
        }
    }
    if (!db.location())
        return told<int>(prompt, db.location().error());
    const bool server = db.location()->isServer();
    if (server && !db.checkOpen(prompt))
        return DbError{DbFault::NotOpen,
                       db.displayName(),
                       QStringLiteral("Таблицы базы данных не открыты"),
                       {}};

    DbError error;
    const std::unique_ptr<QTemporaryDir> staging =
        server ? std::make_unique<QTemporaryDir>() : stagingFolder(db.folder(), &error);
    if (!staging || !staging->isValid())
        return told<int>(prompt, error.isError()
                                     ? error
                                     : DbError{DbFault::FolderFailed,
                                               QDir::tempPath(),
                                               QStringLiteral("Не удалось создать временную папку"),
                                               {}});

    // A folder is replaced file by file: its tables closed, the lock file held alone.
    FileLock alone;
    const bool wasOpen = db.isOpen();
    if (!server) {
        db.close();
        if (alone.lockExclusive(db.lockPath(), 0) != LockWait::Taken) {
            prompt.tell(msg::restoreBusy(), msg::errorCaption(), Icon::Warning);
            if (wasOpen)
                db.OpenDatabase(prompt);
            return lockedFailure(db.lockPath(), 0);
        }
    }
    DbResult<QStringList> tables;
    {
        const ProgressRun run(progress, msg::restoreProgress(), int(archiveEntries().size()));
        tables = unpack(archiveFolder, staging->path(), db.waits(), run);
    }
    DbResult<> done = tables ? DbResult<>() : DbResult<>(tables.error());
    if (done && server) {
        Database source(staging->path(), db.waits());
        if (done = source.OpenDatabase(prompt); !done)
            return done.failed() ? DbResult<int>(done.error()) : DbResult<int>::declined();
        if (done = db.takeExclusive(); !done) {
            prompt.tell(msg::restoreBusy(), msg::errorCaption(), Icon::Warning);
            return done.error();
        }
        ExclusiveHold hold(db);
        const DbResult<CopyCount> copied = copyDatabase(source, db, true);
        if (!copied)
            done = copied.error();
    } else if (done) {
        done = replaceTables(db.folder(), staging->path(), *tables);
    }
    alone.unlock();
    if (!done) {
        prompt.tell(done.error().text(), msg::restoreFailedCaption(), Icon::Warning);
    } else {
        prompt.tell(msg::restoreDone(), msg::restoreDoneCaption(), Icon::Information);
    }
    if (!server && (wasOpen || done)) {
        const DbResult<> opened = db.OpenDatabase(prompt);
        if (done && !opened)
            return opened.failed() ? DbResult<int>(opened.error()) : DbResult<int>::declined();
    }
    if (!done)
        return done.error();
    return int(tables->size());
}

} // namespace vedolan
