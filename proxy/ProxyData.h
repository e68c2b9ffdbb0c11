#pragma once

#include "collections/Connections.h"
#include "platform/os/FileStamp.h"
#include "proxy/Accounts.h"

#include <QString>

namespace proxy {

// The proxy's collections in the data folder: the users list ("users.mfd"), the global
// accounts list ("accounts.mfd") and the connection list ("netconn.mfd").
//
// users.mfd may also be changed by another process (the `postwick users` commands) while
// the proxy runs: reloadUsersIfChanged() picks such changes up, and saveUsers() never
// overwrites a file that changed on disk since it was read unless told to.
class ProxyData {
public:
    static constexpr const char *UsersFile = "users.mfd";
    static constexpr const char *AccountsFile = "accounts.mfd";
    static constexpr const char *ConnectionsFile = "netconn.mfd";
    static constexpr const char *MailFolder = "MailDB";

    explicit ProxyData(const QString &dataDir);

    // Loads the three files (a missing file is an empty list) and refreshes the connection
    // list from the phonebook.
    void load();
    // Saves all three; users.mfd only when it did not change on disk meanwhile.
    void save();
    // Writes users.mfd now (after an edit). Takes the users lock for reading while it writes.
    void saveUsers();
    // Reloads users.mfd when its modification time or size changed since it was read or
    // written here. Takes the users lock for writing without waiting; answers false when
    // the lock was busy (try again later) and true otherwise.
    bool reloadUsersIfChanged();

    QString path(const char *file) const;
    // The folder proposed for a new mailbox: MailDB/<name>/ in the data folder.
    QString defaultMailFolder(const QString &mailBoxName) const;

    const QString &dataDir() const { return m_dataDir; }
    TLocalUsers users;
    TAccounts accounts;
    collections::TConnections connections;

private:
    os::FileStamp usersStamp() const;

    QString m_dataDir;
    os::FileStamp m_usersStamp;
};

} // namespace proxy
