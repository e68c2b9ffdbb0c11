/*
 * Flushes open files and folders to disk with POSIX calls and reports the system's reason on
 * failure.
 */
#include "platform/os/DurableBatch.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

QString systemError(const char *what)
{
    // Reads errno, so it must be built right after the failing call, before anything else changes
    // it.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool syncFilesTogether(const QList<int> &fileDescriptors, QString *error)
{
    // Only a hint: a file system without it still gets every file flushed below.
    for (const int fd : fileDescriptors)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    for (const int fd : fileDescriptors) {
        // The first file that fails ends the batch; the files after it are not flushed here.
        if (::fdatasync(fd) != 0) {
            if (error)
                *error = systemError("cannot flush a file to disk");
            return false;
        }
    }
    return true;
}

bool syncFolder(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (!synced && error)
        *error = systemError("cannot flush the folder to disk");
    // The error is built before close, so close cannot overwrite errno first.
    if (fd >= 0)
        ::close(fd);
    return synced;
}

} // namespace os
