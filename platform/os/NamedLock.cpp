#include "platform/os/NamedLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

namespace {

// The paths locked by this process, and a wake-up for the threads waiting for one. The
// standard types, which ThreadSanitizer sees through (Qt's wait condition releases its mutex
// where the sanitizer cannot see it).
struct HeldPaths {
    std::mutex mutex;
    std::condition_variable released;
    QSet<QString> paths;
};

HeldPaths &heldPaths()
{
    static HeldPaths held;
    return held;
}

// One spelling per file: a folder reached through a link or "..", and the same folder
// named plainly, give one key.
QString keyOf(const QString &lockFilePath)
{
    const QFileInfo info(lockFilePath);
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return folder + QLatin1Char('/') + info.fileName();
}

} // namespace

NamedLock::NamedLock(const QString &lockFilePath) : m_path(lockFilePath), m_key(keyOf(lockFilePath)) {}

NamedLock::~NamedLock()
{
    unlock();
}

bool NamedLock::tryLock(int timeoutMs)
{
    if (m_held)
        return true;
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    // The system clock: a wait on the steady clock goes through pthread_cond_clockwait, which
    // this compiler's ThreadSanitizer does not follow.
    const auto until = std::chrono::system_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    HeldPaths &held = heldPaths();
    {
        std::unique_lock locker(held.mutex);
        if (!held.released.wait_until(locker, until, [&] { return !held.paths.contains(m_key); }))
            return false;
        held.paths.insert(m_key);
    }
    for (;;) {
        if (takeFileLock()) {
            m_held = true;
            return true;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, ProcessPollMs)));
    }
    releaseFileLock();
    {
        const std::lock_guard locker(held.mutex);
        held.paths.remove(m_key);
    }
    held.released.notify_all();
    return false;
}

void NamedLock::unlock()
{
    if (!m_held)
        return;
    m_held = false;
    releaseFileLock();
    HeldPaths &held = heldPaths();
    {
        const std::lock_guard locker(held.mutex);
        held.paths.remove(m_key);
    }
    held.released.notify_all();
}

bool NamedLock::takeFileLock()
{
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(m_path);
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return true; // no file to lock: this process's registry is the lock
    }
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Closing the descriptor drops the flock.
void NamedLock::releaseFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace os
