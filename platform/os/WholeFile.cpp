#include "platform/os/WholeFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr qint64 ReadChunkBytes = 1024 * 1024;
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

WholeFile failed(WholeFile::Status status, const QString &reason)
{
    return {status, {}, reason};
}

WholeFile unreadable(int error)
{
    return failed(WholeFile::Status::Unreadable, QString::fromLocal8Bit(std::strerror(error)));
}

WholeFile tooLarge(qint64 maxBytes)
{
    return failed(WholeFile::Status::TooLarge,
                  QStringLiteral("larger than %1, far more than such a file holds: it is not read")
                      .arg(byteSizeText(maxBytes)));
}

WholeFile openFailed(const QString &path, int error, Links links)
{
    if (error == ENOENT || error == ENOTDIR) // no such file, or a file where a folder of the path belongs
        return {};
    // O_NOFOLLOW answers ELOOP for a link at the path itself.
    struct stat named = {};
    if (links == Links::Refuse && error == ELOOP && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && S_ISLNK(named.st_mode))
        return failed(WholeFile::Status::SymbolicLink,
                      QStringLiteral("a symbolic link, and a data file is never read through one"));
    return unreadable(error);
}

// Reads to the end of the file, one chunk past the cap at most.
WholeFile readOpen(int fd, qint64 maxBytes, qint64 statedBytes)
{
    WholeFile file{WholeFile::Status::Read, {}, {}};
    // The stated size and one byte that finds the end: the buffer is allocated once unless
    // the file grows meanwhile.
    file.bytes.reserve(qsizetype(statedBytes + 1));
    for (;;) {
        const qsizetype at = file.bytes.size();
        qint64 wanted = std::min(ReadChunkBytes, maxBytes + 1 - at);
        if (at <= statedBytes)
            wanted = std::min(wanted, statedBytes + 1 - at);
        file.bytes.resize(at + qsizetype(wanted));
        const ssize_t got = ::read(fd, file.bytes.data() + at, size_t(wanted));
        if (got < 0 && errno == EINTR) {
            file.bytes.resize(at);
            continue;
        }
        if (got < 0)
            return unreadable(errno);
        file.bytes.resize(at + got);
        if (file.bytes.size() > maxBytes)
            return tooLarge(maxBytes);
        if (got == 0)
            return file;
    }
}

} // namespace

WholeFile readWholeFile(const QString &path, qint64 maxBytes, Links links)
{
    // Non-blocking, so that a pipe in place of the file cannot hold the open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return openFailed(path, errno, links);
    struct stat info = {};
    WholeFile file;
    if (::fstat(fd, &info) != 0)
        file = unreadable(errno);
    else if (S_ISDIR(info.st_mode))
        file = failed(WholeFile::Status::Unreadable, QStringLiteral("a folder, not a file"));
    else if (!S_ISREG(info.st_mode))
        file = failed(WholeFile::Status::Unreadable, QStringLiteral("not a regular file"));
    else if (info.st_size > maxBytes)
        file = tooLarge(maxBytes);
    else
        file = readOpen(fd, maxBytes, info.st_size);
    ::close(fd);
    return file;
}

QString WholeFile::error(const QString &path) const
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString byteSizeText(qint64 bytes)
{
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    if (bytes >= KiB && bytes % KiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace os
