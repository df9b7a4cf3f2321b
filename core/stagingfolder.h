#pragma once

#include "dberror.h"

#include <QString>

#include <memory>

namespace vedolan {

// The marker a restore keeps in the database folder while it replaces the table files one by
// one; the work folders of that folder are left alone while it is there.
QString restoreJournalName();

// A work folder ".vedolan-XXXXXX" of an archive, restore or import run, holding full copies of
// tables while the run lasts. A lock file inside it ("owner.lck") is locked by the run that made
// it for as long as the run lives, so a folder left by a killed run can be told from one in use.
// The folder and everything in it go when the object does.
class StagingFolder
{
public:
    // Makes the folder inside beside (made when missing), first removing there the folders of
    // runs that were killed (sweepStagingFolders).
    static std::unique_ptr<StagingFolder> create(const QString &beside, DbError *error);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    const QString &path() const { return m_path; }
    // The folder's own name (".vedolan-XXXXXX").
    QString name() const;

private:
    StagingFolder(QString path, int lockFd) : m_path(std::move(path)), m_lockFd(lockFd) {}

    QString m_path;
    int m_lockFd = -1;
};

// Removes every work folder in folder whose run is over: its lock file can be taken, or it has
// none (a folder of an older version, or of a run killed before it took its lock). Nothing is
// removed without a folder (a server has none), or while the folder holds a restore journal, which
// still needs its work folder. Returns the folders removed.
QStringList sweepStagingFolders(const QString &folder);

// Makes the names in a folder (files made, renamed or removed there) last through a power cut.
void syncFolder(const QString &folder);
// Replaces a small file of a maintenance run in one step: the content goes into "<path>.tmp",
// is synced, renamed over the file, and the folder synced. A run killed before the rename
// leaves the ".tmp" file, which the next run overwrites.
DbResult<> replaceFileDurably(const QString &path, const QByteArray &data);

} // namespace vedolan
