#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace os {

// Whether a file is opened through a symbolic link at its path. Files of the data folder
// never are: a link there would make a program read, overwrite or append to a file
// elsewhere. Files the user names himself (an import, a certificate) may be links.
enum class Links { Refuse, Follow };

// A file read whole, or why it was not.
struct WholeFile {
    enum class Status { Read, Missing, TooLarge, SymbolicLink, Unreadable };

    Status status = Status::Missing;
    QByteArray bytes;
    // For every status but Read and Missing: why, to follow the file's name and ": "
    // ("larger than 1 MiB, ...", "Permission denied").
    QString reason;

    bool read() const { return status == Status::Read; }
    // "<path>: <reason>".
    QString error(const QString &path) const;
};

// Reads the file at path whole, never more than maxBytes of it: a larger file is TooLarge
// before anything is allocated for it, and so is one that grows past the cap while it is
// read. A folder, a device or a pipe in place of the file is Unreadable; with Links::Refuse
// a symbolic link is SymbolicLink, whatever it points at.
WholeFile readWholeFile(const QString &path, qint64 maxBytes, Links links = Links::Refuse);

// A size for messages: "16 MiB", "64 KiB", or "300 bytes".
QString byteSizeText(qint64 bytes);

} // namespace os
