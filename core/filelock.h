#pragma once

#include <QString>

namespace vedolan {

// How a wait for the lock file ended.
enum class LockWait {
    Taken,
    TimedOut,   // another copy held the lock for the whole wait
    NoFile,     // the lock file does not exist (only a look without creating it)
    CannotOpen, // the lock file cannot be opened or created; errno tells why
};

// How an attempt to turn the shared lock into the exclusive one ended.
enum class Conversion {
    Exclusive,
    Shared, // another copy holds the file: this copy's shared lock is held again
    Lost,   // the shared lock could not be taken back within the wait: no lock is held
};

// The lock file of a database folder ("vedolan.lck"). Every copy of the program holds a shared
// lock on it while its tables are open; work that must be alone (restructuring, packing, index
// rebuilding) needs the exclusive lock, which only succeeds when no other copy holds the file.
// Every wait has a limit.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // The shared lock, creating the file when it can, waiting at most timeoutMs for a copy that
    // holds the exclusive lock.
    LockWait lockShared(const QString &path, int timeoutMs);
    // Gives up this copy's lock and waits, at most timeoutMs, for the folder to itself. Without
    // holding any lock while it waits, two copies that both want it cannot block each other.
    LockWait lockExclusive(const QString &path, int timeoutMs);
    // A shared lock for a short look at the tables without creating the file (NoFile when it is
    // missing), waiting at most timeoutMs for a copy that is restructuring them.
    LockWait lockSharedForReading(const QString &path, int timeoutMs);
    // Tries once, without waiting, to turn this copy's shared lock into the exclusive one. The
    // system drops the shared lock when the attempt fails; it is taken back, waiting at most
    // retakeMs for a copy that got the exclusive lock in between.
    Conversion tryExclusive(int retakeMs);
    void downgrade();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    LockWait take(int fd, int operation, int timeoutMs);

    int m_fd = -1;
};

} // namespace vedolan
