/*
 * Lists the mail clients installed as desktop entries and finds one that is running.
 * installedMailClients walks the application folders of a MailClientSources in order and parses
 * each desktop-file id once. It keeps the mail clients whose TryExec is found, then sorts them.
 * ListMailClients formats them as "name [command]", and CheckMailClientClosed matches their
 * program names against the running programs.
 */
#include "platform/os/MailClients.h"

#include "platform/os/DesktopEntry.h"
#include "platform/os/RunningPrograms.h"
#include "platform/os/WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace os {

namespace {

// A desktop entry is a few kilobytes; a bigger one is not read.
constexpr qint64 DesktopEntryMaxBytes = 256 * 1024;

// The desktop-file id: the path below the applications folder, "/" turned into "-".
QString desktopFileId(const QDir &folder, const QString &path)
{
    // Example: folder /usr/share/applications and a file kde/mail.desktop below it give
    // "kde-mail.desktop".
    return folder.relativeFilePath(path).replace(u'/', u'-');
}

std::optional<DesktopEntry> readDesktopEntry(const QString &path)
{
    // Installed entries are often links into a package's folder.
    const WholeFile file = readWholeFile(path, DesktopEntryMaxBytes, Links::Follow);
    if (!file.read())
        return std::nullopt;
    return parseDesktopEntry(file.bytes);
}

bool isInstalled(const QString &tryExec)
{
    // An entry without TryExec is taken as installed.
    if (tryExec.isEmpty())
        return true;
    if (QFileInfo(tryExec).isAbsolute())
        return QFileInfo(tryExec).isExecutable();
    // A relative name is searched for in PATH by QStandardPaths::findExecutable.
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

QString clientText(const MailClient &client)
{
    // This is the form bracketedCommand reads back; a client without a command is its name alone.
    return client.command.isEmpty() ? client.name : client.name + QStringLiteral(" [") + client.command + u']';
}

} // namespace

QStringList SystemMailClientSources::applicationFolders() const
{
    return xdgApplicationFolders(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_DIRS"),
                                 QDir::homePath());
}

QStringList SystemMailClientSources::runningPrograms() const
{
    return runningProgramNames();
}

const MailClientSources &systemMailClientSources()
{
    // Built once, on first use; C++ makes that initialisation thread-safe.
    static const SystemMailClientSources sources;
    return sources;
}

QList<MailClient> installedMailClients(const MailClientSources &sources)
{
    QSet<QString> idsSeen;
    QList<MailClient> clients;
    for (const QString &folderPath : sources.applicationFolders()) {
        const QDir folder(folderPath);
        QDirIterator files(folderPath, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString id = desktopFileId(folder, path);
            // The first folder that has an id takes it, even when its entry is not a mail client
            // or cannot be read. Entries of the same id in later folders are then hidden.
            if (idsSeen.contains(id))
                continue;
            idsSeen.insert(id);
            const std::optional<DesktopEntry> entry = readDesktopEntry(path);
            if (entry && isMailClient(*entry) && isInstalled(entry->tryExec))
                clients.append({entry->name.trimmed(), withoutFieldCodes(entry->exec)});
        }
    }
    // Sorting by name regardless of case, then by command, gives an order that does not depend on
    // the order in which directories are read.
    std::sort(clients.begin(), clients.end(), [](const MailClient &a, const MailClient &b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.command < b.command;
    });
    return clients;
}

QStringList ListMailClients(const MailClientSources &sources)
{
    QStringList texts;
    for (const MailClient &client : installedMailClients(sources))
        texts.append(clientText(client));
    return texts;
}

std::optional<QString> CheckMailClientClosed(const MailClientSources &sources)
{
    const QList<MailClient> clients = installedMailClients(sources);
    if (clients.isEmpty())
        return std::nullopt;
    const QStringList running = sources.runningPrograms();
    for (const MailClient &client : clients) {
        const QString program = programName(client.command);
        // The first running client in sorted order is named. A command without a program name
        // never matches.
        if (!program.isEmpty() && running.contains(program, Qt::CaseInsensitive))
            return client.name;
    }
    return std::nullopt;
}

QStringList xdgApplicationFolders(const QString &dataHome, const QString &dataDirs, const QString &home)
{
    // Example: an empty dataHome and dataDirs with home "/home/u" give
    // "/home/u/.local/share/applications", "/usr/local/share/applications" and
    // "/usr/share/applications".
    QStringList dataFolders{dataHome.isEmpty() ? home + QStringLiteral("/.local/share") : dataHome};
    dataFolders += (dataDirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dataDirs)
                       .split(u':', Qt::SkipEmptyParts);
    QStringList folders;
    for (const QString &folder : dataFolders) {
        // Relative entries are dropped, and removeDuplicates keeps each folder at its first place.
        if (QDir::isAbsolutePath(folder))
            folders.append(QDir::cleanPath(folder + QStringLiteral("/applications")));
    }
    folders.removeDuplicates();
    return folders;
}

} // namespace os
