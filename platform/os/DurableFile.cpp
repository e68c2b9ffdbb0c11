#include "platform/os/DurableFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    DurableFileWriter file(path);
    const bool written = file.open() && file.write(bytes) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

DurableFileWriter::DurableFileWriter(const QString &path) : m_path(path) {}

DurableFileWriter::~DurableFileWriter()
{
    discard();
}

bool DurableFileWriter::fail(const QString &reason)
{
    m_failed = true;
    m_error = reason;
    discard();
    return false;
}

bool DurableFileWriter::failWithErrno()
{
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
}

void DurableFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_beside.isEmpty())
        ::unlink(m_beside.constData());
    m_beside.clear();
}

bool DurableFileWriter::open()
{
    const QByteArray target = QFile::encodeName(m_path);
    struct stat named = {};
    if (::lstat(target.constData(), &named) == 0) {
        if (S_ISLNK(named.st_mode))
            return fail(QStringLiteral("a symbolic link, and a data file is never written through one"));
        if (S_ISDIR(named.st_mode))
            return fail(QStringLiteral("a folder, not a file"));
    }
    // mkostemp makes the file 0600 and never opens one that is there, a link included.
    QByteArray beside = target + ".XXXXXX";
    m_fd = ::mkostemp(beside.data(), O_CLOEXEC);
    if (m_fd < 0)
        return failWithErrno();
    m_beside = beside;
    m_failed = false;
    return true;
}

bool DurableFileWriter::write(QByteArrayView bytes)
{
    if (m_failed || m_fd < 0)
        return false;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return failWithErrno();
        data += written;
        left -= written;
    }
    return true;
}

bool DurableFileWriter::commit()
{
    if (m_failed || m_fd < 0)
        return false;
    // A full disk may show only here, when the file system places the data.
    if (::fsync(m_fd) != 0)
        return failWithErrno();
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return failWithErrno();
    // rename never follows a link at the target: one put there since open() is replaced.
    if (::rename(m_beside.constData(), QFile::encodeName(m_path).constData()) != 0)
        return failWithErrno();
    m_beside.clear();
    return true;
}

} // namespace os
