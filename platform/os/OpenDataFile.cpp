/*
 * Opens a data file on a descriptor and checks the descriptor itself, so that what is judged (a
 * regular file, its mode) is the file actually opened and not whatever the path names a moment
 * later.
 */
#include "platform/os/OpenDataFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr mode_t PrivateFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t OthersMode = S_IRWXG | S_IRWXO;

bool failed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool openDataFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error)
{
    // Any mode carrying WriteOnly is treated as appending; every other mode opens for reading
    // only.
    const bool appending = mode.testFlag(QIODevice::WriteOnly);
    // O_NOFOLLOW makes a link at the path fail with ELOOP; O_NONBLOCK keeps the open from hanging
    // on a FIFO placed there, which the S_ISREG test then refuses.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK
                      | (appending ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, PrivateFileMode);
    if (fd < 0) {
        if (errno == ELOOP)
            return failed(error, QStringLiteral("a symbolic link, and a data file is never opened through one"));
        return failed(error, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info = {};
    QString refused;
    if (::fstat(fd, &info) != 0)
        refused = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        refused = QStringLiteral("not a regular file");
    else if (appending && (info.st_mode & OthersMode) != 0 && ::fchmod(fd, PrivateFileMode) != 0)
        refused = QStringLiteral("cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (refused.isEmpty()) {
        // the descriptor blocks again: a regular file's reads and writes never waited anyway
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Whatever the QFile had open before is closed first, since it is reopened on the new
        // descriptor.
        file.close();
        if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
            return true;
        refused = file.errorString();
    }
    ::close(fd);
    return failed(error, refused);
}

} // namespace os
