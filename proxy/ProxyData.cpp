#include "proxy/ProxyData.h"

#include <QDir>
#include <QReadLocker>
#include <QWriteLocker>

namespace proxy {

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

os::FileStamp ProxyData::usersStamp() const
{
    return os::FileStamp::of(path(UsersFile));
}

void ProxyData::load()
{
    {
        QWriteLocker lock(&users.lock());
        users.Clear();
        users.LoadFromFile(path(UsersFile));
        m_usersStamp = usersStamp();
    }
    accounts.Clear();
    accounts.LoadFromFile(path(AccountsFile));
    connections.Clear();
    connections.LoadFromFile(path(ConnectionsFile));
    connections.Refresh(collections::TConnections::ProxyPhonebookEntries);
}

void ProxyData::save()
{
    if (usersStamp() == m_usersStamp)
        saveUsers();
    accounts.SaveToFile(path(AccountsFile));
    connections.SaveToFile(path(ConnectionsFile));
}

void ProxyData::saveUsers()
{
    QReadLocker lock(&users.lock());
    users.SaveToFile(path(UsersFile));
    m_usersStamp = usersStamp();
}

bool ProxyData::reloadUsersIfChanged()
{
    if (usersStamp() == m_usersStamp)
        return true;
    if (!users.lock().tryLockForWrite())
        return false;
    users.Clear();
    users.LoadFromFile(path(UsersFile));
    m_usersStamp = usersStamp();
    users.lock().unlock();
    return true;
}

} // namespace proxy
