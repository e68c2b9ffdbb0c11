#include "platform/ui/HelpPages.h"

#include "platform/ui/UrlOpener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <stdexcept>

namespace ui {

namespace {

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

void installHelpPages(const QString &resourceFolder, const QString &targetFolder)
{
    const QDir target(targetFolder);
    if (!target.exists() && !QDir().mkpath(target.path()))
        throw std::runtime_error(("cannot create the help folder " + QDir::toNativeSeparators(target.path())).toStdString());
    QDirIterator pages(resourceFolder, QDir::Files);
    while (pages.hasNext()) {
        const QString source = pages.next();
        const QString path = target.filePath(pages.fileName());
        const QByteArray bytes = contentsOf(source);
        if (contentsOf(path) != bytes)
            writePage(path, bytes);
    }
}

HelpOpening openHelpPage(const QString &pagePath)
{
    if (!QFileInfo(pagePath).isFile())
        return HelpOpening::Missing;
    return urlOpener().openUrl(QUrl::fromLocalFile(pagePath)) ? HelpOpening::Opened : HelpOpening::NoBrowser;
}

} // namespace ui
