/*
 * Wraps a QLockFile named after the shared file plus ".lock".
 */
#include "platform/os/FileWriteLock.h"

namespace os {

FileWriteLock::FileWriteLock(const QString &path) : m_lock(path + QStringLiteral(".lock")) {}

bool FileWriteLock::tryLock(int waitMs)
{
    return m_lock.tryLock(waitMs);
}

} // namespace os
