/*
 * Holds the write lock beside a table file for a scope and runs a change as read-modify-write
 * under it; editFile reloads before the change and again if it throws.
 */
#include "platform/table/SharedFile.h"

#include <QDir>
#include <QFileInfo>

namespace table {

FileLock::FileLock(const QString &path, int waitMs) : m_lock(path)
{
    if (!m_lock.tryLock(waitMs))
        throw FileError(QStringLiteral("cannot write %1: another program holds its lock")
                            .arg(QDir::toNativeSeparators(path))
                            .toStdString());
}

void editFile(Table &table, const QString &path, const std::function<void(Table &)> &change, int lockWaitMs)
{
    FileLock lock(path, lockWaitMs);
    const bool stored = QFileInfo::exists(path);
    if (stored)
        table.load(path);
    try {
        change(table);
    } catch (...) {
        if (stored)
            table.load(path); // what the change did before it failed is undone
        throw;
    }
    // Saving happens only after change returns, while the lock is still held.
    table.save(path);
}

} // namespace table
