#include "proxy/ui/HelpPages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace proxy {

namespace {

const QString BuiltInPages = QStringLiteral(":/help/postwick");

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePage(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("cannot write the help page " + QDir::toNativeSeparators(path)).toStdString());
}

} // namespace

void installHelpPages(const QString &dataFolder)
{
    const QDir target(QDir(dataFolder).filePath(QString::fromLatin1(HelpFolderName)));
    if (!target.exists() && !QDir().mkpath(target.path()))
        throw std::runtime_error(("cannot create the help folder " + QDir::toNativeSeparators(target.path())).toStdString());
    QDirIterator pages(BuiltInPages, QDir::Files);
    while (pages.hasNext()) {
        const QString source = pages.next();
        const QString path = target.filePath(pages.fileName());
        const QByteArray bytes = contentsOf(source);
        if (contentsOf(path) != bytes)
            writePage(path, bytes);
    }
}

} // namespace proxy
