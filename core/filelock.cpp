#include "filelock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vedolan {

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::lockShared(const QString &path)
{
    unlock();
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

namespace {

// Polls a non-blocking lock until it is granted or the time runs out.
bool pollLock(int fd, int operation, int timeoutMs)
{
    for (int waited = 0;; waited += 20) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (waited >= timeoutMs)
            return false;
        ::usleep(20 * 1000);
    }
}

} // namespace

bool FileLock::lockExclusive(const QString &path, int timeoutMs)
{
    unlock();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (!pollLock(fd, LOCK_EX, timeoutMs)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FileLock::lockSharedForReading(const QString &path, int timeoutMs)
{
    unlock();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!pollLock(fd, LOCK_SH, timeoutMs)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FileLock::tryExclusive()
{
    if (m_fd < 0)
        return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::flock(m_fd, LOCK_SH);
    return false;
}

void FileLock::downgrade()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_SH);
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace vedolan
