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
