#include "platform/os/NamedLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

namespace {

// The paths locked by this process. A waiter looks again every few milliseconds instead of
// sleeping on a condition: the timed waits of Qt and of this standard library release the
// mutex where ThreadSanitizer cannot see it, and a hand-over a few milliseconds late costs
// nothing next to the mail and files these locks guard.
struct HeldPaths {
    std::mutex mutex;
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
    HeldPaths &held = heldPaths();
    for (;;) {
        {
            const std::lock_guard locker(held.mutex);
            if (!held.paths.contains(m_key)) {
                held.paths.insert(m_key);
                break;
            }
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, ThreadPollMs)));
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
    const std::lock_guard locker(held.mutex);
    held.paths.remove(m_key);
    return false;
}

void NamedLock::unlock()
{
    if (!m_held)
        return;
    m_held = false;
    releaseFileLock();
    HeldPaths &held = heldPaths();
    const std::lock_guard locker(held.mutex);
    held.paths.remove(m_key);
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
