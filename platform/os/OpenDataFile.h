#pragma once

#include <QFile>
#include <QString>

namespace os {

// Opens a data file for reading (mode QIODevice::ReadOnly) or appending (WriteOnly with
// Append, created 0600 when missing) without following a symbolic link at path: a link
// there is refused, as is anything but a regular file. A file opened to append that others
// could read or write is made the user's alone (0600) first. Other mode flags (Unbuffered)
// pass on to the QFile (which, opened on a descriptor, has no file name). Returns false with error (when given)
// saying why, without the path.
bool openDataFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error = nullptr);

} // namespace os
