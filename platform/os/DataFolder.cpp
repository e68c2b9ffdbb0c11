#include "platform/os/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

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

// Whoever may write into the folder may put links in place of the files, or replace them:
// it must be the user's own, and nobody else's to write.
void requirePrivate(const QString &dir)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0)
        fail(QStringLiteral("the data folder %1 cannot be examined").arg(dir));
    if (info.st_uid != ::geteuid())
        fail(QStringLiteral("the data folder %1 belongs to another user (user id %2, not %3)")
                 .arg(dir).arg(info.st_uid).arg(::geteuid()));
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        fail(QStringLiteral("the data folder %1 can be written by other users (mode %2)")
                 .arg(dir, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'))));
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
    requirePrivate(dir);
    requireWritable(dir);
    return dir;
}

} // namespace os
