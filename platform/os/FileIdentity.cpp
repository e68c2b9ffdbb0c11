/*
 * Compares the device and inode of an open file with those of the file that a path names now.
 */
#include "platform/os/FileIdentity.h"

#include <QFile>
#include <QFileDevice>

#include <sys/stat.h>

namespace os {

bool isFileAt(const QFileDevice &device, const QString &path)
{
    struct stat open = {};
    struct stat named = {};
    if (device.handle() < 0 || ::fstat(device.handle(), &open) != 0)
        return false;
    // stat follows links, so a path that links to the open file counts as that file.
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace os
