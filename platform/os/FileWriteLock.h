#pragma once

#include <QLockFile>
#include <QString>

namespace os {

// The lock every writer of a file shared between programs takes beside it ("<file>.lock"),
// so that one program reads, changes and writes the file while the other waits. A holder
// that died leaves a stale lock, which the next taker removes.
class FileWriteLock {
public:
    // How long a writer waits for the other program before it gives up.
    static constexpr int DefaultWaitMs = 10000;

    explicit FileWriteLock(const QString &path);
    // Whether the lock was taken within waitMs.
    bool tryLock(int waitMs = DefaultWaitMs);

private:
    QLockFile m_lock;
};

} // namespace os
