#pragma once

#include <QString>

namespace os {

// An exclusive lock named by the path of a lock file: held against every other NamedLock of
// the same path, in this process (any thread) and in other processes. The lock is tied to
// this object, not to a thread: any thread may release it, and it goes with the object.
//
// Across processes it is an advisory lock (flock) on the lock file, created 0600 when
// missing and left in place afterwards; the system drops it when the holder exits, however
// it ends. Within the process a registry of held paths comes first, so two objects of one
// process exclude each other whatever the file system does with flock. When the lock file
// cannot be created (its folder is missing or read-only), the lock holds within this
// process only.
class NamedLock {
public:
    explicit NamedLock(const QString &lockFilePath);
    ~NamedLock();
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    // Takes the lock, waiting at most timeoutMs (0 or less: not at all); whether it was taken.
    // Taking a lock this object holds already answers true.
    bool tryLock(int timeoutMs);
    void unlock();
    bool isLocked() const { return m_held; }

    // How often a wait for a lock held in this process, and for another process's lock,
    // looks again.
    static constexpr int ThreadPollMs = 5;
    static constexpr int ProcessPollMs = 20;

private:
    bool takeFileLock();
    void releaseFileLock();

    QString m_path;
    QString m_key;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace os
