#include "proxy/ProxyData.h"

#include "platform/os/DurableFile.h"
#include "platform/os/FileWriteLock.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <mutex>
#include <shared_mutex>

namespace proxy {

namespace {

// FindUser's notion of one name: A-Z and a-z alike.
QString nameKey(const QString &mailBoxName)
{
    QString key = mailBoxName;
    for (QChar &c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    }
    return key;
}

// Every field of a user as it stands in memory, passwords in the clear: equal exactly when
// nothing of the user changed.
QByteArray fingerprint(const TLocalUser &user)
{
    collections::StreamWriter out;
    out.writeString(user.MailBoxName());
    out.writeString(user.MailBoxPassword());
    out.writeFlag(user.PasswordUnreadable());
    out.writeString(user.MailBox->Path());
    out.writeString(user.FullName);
    out.writeInt32(user.Entries.Count());
    for (int i = 0; i < user.Entries.Count(); ++i) {
        const TAccount *entry = user.Entries.Items(i);
        out.writeString(entry->ConnectionName);
        out.writeByte(entry->Reserved);
        out.writeString(entry->LoginName);
        out.writeString(entry->LoginPassword);
        out.writeFlag(entry->PasswordUnreadable());
        out.writeString(entry->ServerName);
        out.writeInt32(entry->ServerPort);
        out.writeFlag(entry->Enabled);
        out.writeString(entry->Security);
        out.writeString(entry->Fingerprint);
        out.writeString(entry->AuthMethod);
        out.writeString(entry->OAuth2Provider);
    }
    return out.bytes();
}

} // namespace

ProxyData::ProxyData(const QString &dataDir)
    : connections(collections::TCoollection::Layout::Headerless), m_dataDir(dataDir)
{
}

QString ProxyData::path(const char *file) const
{
    return QDir(m_dataDir).filePath(QString::fromLatin1(file));
}

QString ProxyData::defaultMailFolder(const QString &mailBoxName) const
{
    return QDir(path(MailFolder)).filePath(mailBoxName) + QLatin1Char('/');
}

QByteArray ProxyData::readUsersFile() const
{
    QFile file(path(UsersFile));
    return file.open(QIODevice::ReadOnly) ? file.read(collections::TCoollection::MaxFileBytes) : QByteArray();
}

namespace {

// The users of a users.mfd's bytes (a list without the desktop's header, as the proxy
// writes it).
void parseUsers(const QByteArray &bytes, TLocalUsers &into)
{
    collections::StreamReader in(bytes);
    into.LoadFromStream(in);
}

} // namespace

void ProxyData::load()
{
    {
        const std::unique_lock lock(users.lock());
        users.Clear();
        m_usersBytes = readUsersFile();
        parseUsers(m_usersBytes, users);
        rememberUsersAsStored(users);
    }
    accounts.Clear();
    accounts.LoadFromFile(path(AccountsFile));
    connections.Clear();
    connections.LoadFromFile(path(ConnectionsFile));
    connections.Refresh(collections::TConnections::ProxyPhonebookEntries);
}

void ProxyData::save()
{
    saveUsers();
    accounts.SaveToFile(path(AccountsFile));
    connections.SaveToFile(path(ConnectionsFile));
}

void ProxyData::saveUsers(UsersLock lock)
{
    if (lock == UsersLock::Held) {
        saveUsersLocked();
        return;
    }
    const std::unique_lock locked(users.lock());
    saveUsersLocked();
}

void ProxyData::saveUsersLocked()
{
    const QString file = path(UsersFile);
    os::FileWriteLock fileLock(file);
    if (!fileLock.tryLock())
        throw collections::CollectionFileError(file, QStringLiteral("another program holds its lock"));
    const QByteArray onDiskBytes = readUsersFile();
    if (onDiskBytes != m_usersBytes) {
        TLocalUsers onDisk;
        parseUsers(onDiskBytes, onDisk);
        mergeUsers(onDisk);
    }
    collections::StreamWriter out;
    users.SaveToStream(out);
    QString error;
    if (!os::writeFileDurably(file, out.bytes(), &error))
        throw collections::CollectionFileError(file, error);
    m_usersBytes = out.bytes();
    rememberUsersAsStored(users);
}

bool ProxyData::reloadUsersIfChanged()
{
    const QByteArray onDiskBytes = readUsersFile();
    if (onDiskBytes == m_usersBytes)
        return true;
    if (!users.lock().try_lock())
        return false;
    TLocalUsers onDisk;
    parseUsers(onDiskBytes, onDisk);
    mergeUsers(onDisk);
    m_usersBytes = onDiskBytes;
    // What is not written yet stays this program's change.
    rememberUsersAsStored(onDisk);
    users.lock().unlock();
    return true;
}

bool ProxyData::changedHere(const TLocalUser &user) const
{
    const auto stored = m_storedUsers.constFind(nameKey(user.MailBoxName()));
    return stored == m_storedUsers.cend() || *stored != fingerprint(user);
}

void ProxyData::mergeUsers(const TLocalUsers &onDisk)
{
    QList<const TLocalUser *> merged;
    QSet<QString> placed;
    for (int i = 0; i < onDisk.Count(); ++i) {
        const TLocalUser *theirs = onDisk.Items(i);
        const QString key = nameKey(theirs->MailBoxName());
        if (placed.contains(key))
            continue;
        const TLocalUser *mine = users.FindUser(theirs->MailBoxName());
        const bool removedHere = !mine && m_storedUsers.contains(key);
        if (removedHere)
            continue;
        merged.append(mine && changedHere(*mine) ? mine : theirs);
        placed.insert(key);
    }
    for (int i = 0; i < users.Count(); ++i) {
        const TLocalUser *mine = users.Items(i);
        const QString key = nameKey(mine->MailBoxName());
        if (!placed.contains(key) && changedHere(*mine)) {
            merged.append(mine);
            placed.insert(key);
        }
    }
    // Through the stream, so that the users of both lists become items of this one.
    collections::StreamWriter out;
    out.writeInt32(qint32(merged.size()));
    for (const TLocalUser *user : std::as_const(merged))
        user->SaveToStream(out);
    users.Clear();
    collections::StreamReader in(out.bytes());
    users.LoadFromStream(in);
}

void ProxyData::rememberUsersAsStored(const TLocalUsers &stored)
{
    m_storedUsers.clear();
    for (int i = 0; i < stored.Count(); ++i)
        m_storedUsers.insert(nameKey(stored.Items(i)->MailBoxName()), fingerprint(*stored.Items(i)));
}

} // namespace proxy
