#include "stagingfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vedolan {

namespace {

const QString kPrefix = QStringLiteral(".vedolan-");
const QString kOwnerLock = QStringLiteral("owner.lck");

} // namespace

QString restoreJournalName()
{
    return QStringLiteral("vedolan.restore");
}

std::unique_ptr<StagingFolder> StagingFolder::create(const QString &beside, DbError *error)
{
    if (!QDir().mkpath(beside)) {
        *error = folderFailure(beside, errno);
        return nullptr;
    }
    sweepStagingFolders(beside);
    // A sweep may take a folder that has no lock yet, or whose lock is not yet taken, for a
    // leftover and remove it: the lock is then held on a file no longer in the folder, and the
    // folder is made again.
    int error_ = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray folder = QFile::encodeName(beside + QLatin1Char('/') + kPrefix) + "XXXXXX";
        if (!::mkdtemp(folder.data())) {
            error_ = errno;
            break;
        }
        const QByteArray lock = folder + '/' + QFile::encodeName(kOwnerLock);
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            error_ = errno;
            ::rmdir(folder.constData());
            continue;
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(lock.constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return std::unique_ptr<StagingFolder>(new StagingFolder(QFile::decodeName(folder), fd));
        error_ = errno;
        ::close(fd);
    }
    *error = systemFailure(DbFault::FolderFailed, beside,
                           QStringLiteral("Не удалось создать временную папку"), error_);
    return nullptr;
}

StagingFolder::~StagingFolder()
{
    QDir(m_path).removeRecursively();
    ::close(m_lockFd);
}

QString StagingFolder::name() const
{
    return QFileInfo(m_path).fileName();
}

QStringList sweepStagingFolders(const QString &folder)
{
    QStringList removed;
    if (folder.isEmpty() || QFileInfo::exists(folder + QLatin1Char('/') + restoreJournalName()))
        return removed;
    const QFileInfoList found = QDir(folder).entryInfoList(
        {kPrefix + QLatin1Char('*')},
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &info : found) {
        const QString lock = info.filePath() + QLatin1Char('/') + kOwnerLock;
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        // A folder without its lock file is an older version's, or its run was killed before it
        // made the file (a run that is taking its lock makes its folder again when it is gone).
        const bool over = fd >= 0 ? ::flock(fd, LOCK_EX | LOCK_NB) == 0 : errno == ENOENT;
        // The lock is held while the folder goes, so that no other sweep takes it meanwhile.
        if (over && QDir(info.filePath()).removeRecursively())
            removed.append(info.filePath());
        if (fd >= 0)
            ::close(fd);
    }
    return removed;
}

void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

DbResult<> replaceFileDurably(const QString &path, const QByteArray &data)
{
    const QString temp = path + QStringLiteral(".tmp");
    const QByteArray native = QFile::encodeName(temp);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    bool written = fd >= 0;
    for (qsizetype done = 0; written && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n;
    }
    written = written && ::fsync(fd) == 0;
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written || ::rename(native.constData(), QFile::encodeName(path).constData()) != 0) {
        error = written ? errno : error;
        ::unlink(native.constData());
        return systemFailure(DbFault::Failed, path, QStringLiteral("Не удалось записать файл"),
                             error);
    }
    syncFolder(QFileInfo(path).absolutePath());
    return {};
}

} // namespace vedolan
