#pragma once

#include "collections/Connections.h"
#include "proxy/Accounts.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace proxy {

// The proxy's collections in the data folder: the users list ("users.mfd"), the global
// accounts list ("accounts.mfd") and the connection list ("netconn.mfd").
//
// users.mfd is also written by another process (the `postwick users` commands, a second
// proxy) while the proxy runs. Every write takes the file's lock (os::FileWriteLock) and
// merges, user by user (by mailbox name): the users this program added, changed or removed
// since it last read or wrote the file are written as they are here, every other user as
// the file now holds it. So a user added by `postwick users add` while the account editor
// is open survives the editor's OK. reloadUsersIfChanged() merges the same way without
// writing.
//
// After a merge the users list holds new TLocalUser objects: nothing may keep a pointer
// to a user across saveUsers() or reloadUsersIfChanged().
//
// A file that does not read to its end (cut short, a damaged length or count) keeps what
// was read and is set aside at once, before anything is written: the next save writes what
// was read, and the set-aside file keeps the rest. Each such file gives a notice naming
// what was and was not read, and where the file is kept. A file that cannot be read at all
// (a read error, a symbolic link, larger than the cap) is an error, never an empty list.
class ProxyData {
public:
    static constexpr const char *UsersFile = "users.mfd";
    static constexpr const char *AccountsFile = "accounts.mfd";
    static constexpr const char *ConnectionsFile = "netconn.mfd";
    static constexpr const char *MailFolder = "MailDB";

    // Whether the caller of saveUsers already holds the users lock for writing.
    enum class UsersLock { Take, Held };

    using NoticeHandler = std::function<void(const QString &notice)>;

    explicit ProxyData(const QString &dataDir);

    // Loads the three files (a missing file is an empty list) and refreshes the connection
    // list from the phonebook. Throws collections::CollectionFileError for a file that
    // cannot be read, or cannot be set aside.
    void load();
    // Writes users.mfd now, merged with what another program wrote meanwhile (see above).
    // Throws collections::CollectionFileError when the file's lock stays taken or the file
    // cannot be written, secrets::SecretError when a password cannot be protected.
    void saveUsers(UsersLock lock = UsersLock::Take);
    // Merges users.mfd in when its bytes changed since it was read or written here. Takes
    // the users lock for writing without waiting; answers false when the lock was busy (try
    // again later) and true otherwise. A file that cannot be read leaves the list as it is
    // and gives a notice (once while the reason stays the same).
    bool reloadUsersIfChanged();

    // Where notices go (the log, the console); those given before a handler is set are
    // held and go to the first one set.
    void setNoticeHandler(NoticeHandler handler);

    QString path(const char *file) const;
    // The folder proposed for a new mailbox: MailDB/<name>/ in the data folder.
    QString defaultMailFolder(const QString &mailBoxName) const;

    const QString &dataDir() const { return m_dataDir; }
    TLocalUsers users;
    TAccounts accounts;
    collections::TConnections connections;

private:
    // users.mfd's bytes; none when it is missing. Throws CollectionFileError.
    std::optional<QByteArray> readUsersFile() const;
    enum class FileLockHeld { No, Yes };
    // Reads the bytes of users.mfd into `into`. When they do not read to their end the file
    // is set aside under its lock (taken unless held; the file as it then stands is read
    // again) and a notice given; answers false then, with bytes empty (the file is missing).
    bool parseUsersFile(QByteArray &bytes, TLocalUsers &into, FileLockHeld held);
    void notify(const QString &notice);
    void saveUsersLocked();
    // Replaces the list by the merge of `onDisk` with this program's own changes.
    void mergeUsers(const TLocalUsers &onDisk);
    void rememberUsersAsStored(const TLocalUsers &stored);
    bool changedHere(const TLocalUser &user) const;

    QString m_dataDir;
    // users.mfd as this program last read or wrote it: any other content is another's.
    QByteArray m_usersBytes;
    // Each user as users.mfd held it when this program last read or wrote it, by folded
    // mailbox name: what tells this program's changes from another's.
    QHash<QString, QByteArray> m_storedUsers;
    NoticeHandler m_noticeHandler;
    QStringList m_heldNotices;
    // The last reason a reload could not read users.mfd, so that it is told once.
    QString m_reloadProblem;
};

} // namespace proxy
