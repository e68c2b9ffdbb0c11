#include "platform/os/DurableFile.h"

#include <QSaveFile>

namespace os {

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
                         && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace os
