#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace os {

// What a program remembers of a file it read or wrote, to notice when another program has
// changed it since: the modification time and the size. A missing file has the empty stamp.
struct FileStamp {
    QDateTime modified;
    qint64 size = -1;

    static FileStamp of(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        return {info.lastModified(), info.size()};
    }

    bool operator==(const FileStamp &) const = default;
};

} // namespace os
