#include "platform/os/DataFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace os {

QString dataFolder(const QString &overrideDir)
{
    QString dir = overrideDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
              + QStringLiteral("/sorvex");
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!QDir().mkpath(dir))
        throw std::runtime_error(("cannot create the data folder " + dir).toStdString());
    return dir;
}

} // namespace os
