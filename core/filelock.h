#pragma once

#include <QString>

namespace vedolan {

// The lock file of a database folder ("vedolan.lck"). Every copy of the program holds a shared
// lock on it while its tables are open; work that must be alone (restructuring, packing, index
// rebuilding) needs the exclusive lock, which only succeeds when no other copy holds the file.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool lockShared(const QString &path);
    // Gives up this copy's lock and waits, at most timeoutMs, for the folder to itself. Without
    // holding any lock while it waits, two copies that both want it cannot block each other.
    bool lockExclusive(const QString &path, int timeoutMs);
    // A shared lock for a short look at the tables, waiting at most timeoutMs for a copy that is
    // restructuring them; false (and no lock) when the file is missing or the wait ran out.
    bool lockSharedForReading(const QString &path, int timeoutMs);
    // Tries to turn this copy's lock into the exclusive one without waiting; on failure the
    // shared lock is held again.
    bool tryExclusive();
    void downgrade();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace vedolan
