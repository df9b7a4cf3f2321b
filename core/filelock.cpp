/*
 * Implements FileLock with flock on one descriptor held in m_fd, which is -1 whenever no lock is
 * held. Each lock call first releases what is held, then opens the file and hands the descriptor
 * to take. take waits through pollLock and keeps the descriptor only on success. tryExclusive and
 * downgrade change the lock on the descriptor already held.
 */
#include "filelock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vedolan {

namespace {

// Polls a non-blocking lock until it is granted or the time runs out.
bool pollLock(int fd, int operation, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Makes a non-blocking attempt every 20 ms. An interrupted call is retried like a busy
        // lock, and any other errno ends the wait at once. A timeout of 0 gives exactly one
        // attempt.
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int openLockFile(const QString &path, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = create ? ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666) : -1;
    // When the file cannot be opened for writing, or creation was not asked for, it is opened
    // read-only; flock works on either.
    if (fd < 0)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

} // namespace

FileLock::~FileLock()
{
    unlock();
}

LockWait FileLock::take(int fd, int operation, int timeoutMs)
{
    if (fd < 0)
        return errno == ENOENT ? LockWait::NoFile : LockWait::CannotOpen;
    if (!pollLock(fd, operation, timeoutMs)) {
        // errno is saved across close so that the caller can still tell why the lock was not
        // taken.
        const int error = errno;
        ::close(fd);
        errno = error;
        return error == EWOULDBLOCK || error == EINTR ? LockWait::TimedOut : LockWait::CannotOpen;
    }
    m_fd = fd;
    return LockWait::Taken;
}

LockWait FileLock::lockShared(const QString &path, int timeoutMs)
{
    unlock();
    const LockWait result = take(openLockFile(path, true), LOCK_SH, timeoutMs);
    // Creation was attempted here, so a missing file means it could not be created.
    return result == LockWait::NoFile ? LockWait::CannotOpen : result;
}

LockWait FileLock::lockExclusive(const QString &path, int timeoutMs)
{
    unlock();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const LockWait result = take(fd, LOCK_EX, timeoutMs);
    return result == LockWait::NoFile ? LockWait::CannotOpen : result;
}

LockWait FileLock::lockSharedForReading(const QString &path, int timeoutMs)
{
    unlock();
    return take(openLockFile(path, false), LOCK_SH, timeoutMs);
}

Conversion FileLock::tryExclusive(int retakeMs)
{
    if (m_fd < 0)
        return Conversion::Lost;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Conversion::Exclusive;
    // flock converts by dropping the old lock first: take the shared lock back, within a limit.
    if (pollLock(m_fd, LOCK_SH, retakeMs))
        return Conversion::Shared;
    ::close(m_fd);
    m_fd = -1;
    return Conversion::Lost;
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
