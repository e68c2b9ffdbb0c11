#include "platform/os/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

constexpr mode_t PrivateFileMode = S_IRUSR | S_IWUSR;
// Names beside a file are drawn at random from 2^64: a second draw is already rare.
constexpr int MaxBesideNameDraws = 100;

} // namespace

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
    m_failed = false;
    // A file without a name until commit: a crash on the way leaves nothing behind.
    m_fd = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                  PrivateFileMode);
    if (m_fd >= 0)
        return true;
    // A file system without unnamed files. mkostemp makes the file 0600 and never opens
    // one that is there, a link included.
    QByteArray beside = target + ".XXXXXX";
    m_fd = ::mkostemp(beside.data(), O_CLOEXEC);
    if (m_fd < 0)
        return failWithErrno();
    m_beside = beside;
    return true;
}

// Gives the unnamed file a name beside the target, so that rename can put it in place.
bool DurableFileWriter::nameBeside()
{
    const QByteArray open = "/proc/self/fd/" + QByteArray::number(m_fd);
    const QByteArray target = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < MaxBesideNameDraws; ++attempt) {
        const QByteArray beside =
            target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        if (::linkat(AT_FDCWD, open.constData(), AT_FDCWD, beside.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_beside = beside;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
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
    if (::fsync(m_fd) != 0 || (m_beside.isEmpty() && !nameBeside()))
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
