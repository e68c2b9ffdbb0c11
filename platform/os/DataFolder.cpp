#include "platform/os/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <stdexcept>

namespace os {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Why mkpath could not make `dir`: a file where a folder belongs, or a parent that cannot
// be written.
[[noreturn]] void failToCreate(const QString &dir)
{
    QString level = dir;
    while (!QFileInfo::exists(level) && QFileInfo(level).path() != level)
        level = QFileInfo(level).path();
    if (!QFileInfo(level).isDir())
        fail(QStringLiteral("cannot create the data folder %1: %2 is a file, not a folder").arg(dir, level));
    fail(QStringLiteral("cannot create the data folder %1: the folder %2 cannot be written").arg(dir, level));
}

// Every program writes its tables, logs and mail here; finding out at start beats failing
// silently later.
void requireWritable(const QString &dir)
{
    QTemporaryFile probe(dir + QStringLiteral("/.write-check-XXXXXX"));
    if (!probe.open())
        fail(QStringLiteral("the data folder %1 cannot be written: %2").arg(dir, probe.errorString()));
}

} // namespace

QString dataFolder(const QString &overrideDir)
{
    QString dir = overrideDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
              + QStringLiteral("/sorvex");
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!QDir().mkpath(dir))
        failToCreate(dir);
    requireWritable(dir);
    return dir;
}

} // namespace os
