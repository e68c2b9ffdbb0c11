#include "platform/ui/HelpPages.h"

#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"
#include "platform/ui/UrlOpener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace ui {

namespace {

// A help page is a short HTML text; an installed page beyond this is not ours and is
// written anew.
constexpr qint64 MaxHelpPageBytes = qint64(16) * 1024 * 1024;

// A page built into the program.
QByteArray resourceOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A page installed in the data folder; empty when it cannot be read as a data file.
QByteArray installedPage(const QString &path)
{
    return os::readWholeFile(path, MaxHelpPageBytes).bytes;
}

void writePage(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!os::writeFileDurably(path, bytes, &error))
        throw std::runtime_error(
            QStringLiteral("cannot write the help page %1: %2").arg(QDir::toNativeSeparators(path), error).toStdString());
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
        const QByteArray bytes = resourceOf(source);
        if (installedPage(path) != bytes)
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
