#pragma once

#include "collections/Coollection.h"
#include "proxy/MailBox.h"

#include <QString>
#include <memory>
#include <shared_mutex>

namespace proxy {

// One remote POP3 account ("MultiPOP entry") of a local user. The password is held in the
// clear in memory and written in the protected form of platform/secrets.
//
// The connection settings came later: an entry whose settings are all at their defaults is
// stored as before, so such files stay readable by earlier versions; otherwise the reserved
// byte holds ConnectionSettingsMark and the settings follow the entry's Enabled flag.
class TAccount : public collections::TCoollectionItem {
public:
    static constexpr quint8 ConnectionSettingsMark = 0x5c;

    QString ConnectionName;
    // Kept as read; ConnectionSettingsMark is written in its place while the entry has
    // connection settings of its own.
    quint8 Reserved = 0;
    QString LoginName;
    QString LoginPassword;
    QString ServerName;
    qint32 ServerPort = 110;
    bool Enabled = true;
    // "auto", "none", "starttls" or "tls" (net::securityModeText).
    QString Security = QStringLiteral("auto");
    // The SHA-256 fingerprint of the server certificate the user trusts; empty: the system's
    // certificate authorities decide.
    QString Fingerprint;
    // "password" or "oauth2", and the OAuth2 provider (a section of oauth2.ini).
    QString AuthMethod = QStringLiteral("password");
    QString OAuth2Provider;

    bool HasConnectionSettings() const;

    // True after a load whose protected password did not decrypt (key file lost or
    // replaced): the password then loads empty and everything else as stored. While the
    // password stays empty, saving writes the stored form back unchanged, so that it still
    // opens should the key come back.
    bool PasswordUnreadable() const { return !m_unreadablePassword.isEmpty(); }
    // Why the password could not be read (names the key file); empty when it could.
    const QString &PasswordProblem() const { return m_passwordProblem; }
    // Takes over the unreadable stored password of `previous` (this entry before an edit
    // that made it anew) while this entry's password is empty, so that the edit keeps it.
    void KeepUnreadablePassword(const TAccount &previous);

    void SaveToStream(collections::StreamWriter &out) const override;
    void LoadFromStream(collections::StreamReader &in) override;

private:
    QString m_unreadablePassword;
    QString m_passwordProblem;
};

class TAccounts : public collections::TCoollectionOf<TAccount> {
public:
    TAccounts() : TCoollectionOf(Layout::Headerless) {}
};

// A local user of the proxy: login and password for the proxy's POP3 server, a message
// folder and the remote entries collected into it.
class TLocalUser : public collections::TCoollectionItem {
public:
    TLocalUser();

    QString FullName;
    // The mailbox is shared with the POP3 sessions logged in to it, so that it outlives the
    // user's deletion from the list while a session still reads it.
    std::shared_ptr<TMailBox> MailBox;
    TAccounts Entries;
    // As TAccount::PasswordUnreadable, for MailBoxPassword. Nobody can log in to such a
    // user's mailbox until a password is set again.
    bool PasswordUnreadable() const { return !m_unreadablePassword.isEmpty(); }
    const QString &PasswordProblem() const { return m_passwordProblem; }

    const QString &MailBoxName() const { return m_mailBoxName; }
    void SetMailBoxName(const QString &name) { m_mailBoxName = name.trimmed(); }
    const QString &MailBoxPassword() const { return m_mailBoxPassword; }
    // Setting a password, even an empty one, replaces a stored password that was unreadable.
    void SetMailBoxPassword(const QString &password);

    void SaveToStream(collections::StreamWriter &out) const override;
    void LoadFromStream(collections::StreamReader &in) override;

private:
    QString m_mailBoxName;
    QString m_mailBoxPassword;
    QString m_unreadablePassword;
    QString m_passwordProblem;
};

// The users list ("users.mfd").
//
// Locking rule: the list and its users are guarded by lock(). Readers (a POP3 login, a
// collector run for its whole length) hold it for reading; the main thread holds it for
// writing while it adds, changes or removes users and while it saves the file. A POP3
// session keeps only the user's MailBox (shared) after its login, never a TLocalUser. The
// lock is the standard library's, which ThreadSanitizer sees (Qt's read-write lock waits
// where it cannot).
class TLocalUsers : public collections::TCoollectionOf<TLocalUser> {
public:
    TLocalUsers() : TCoollectionOf(Layout::Headerless) {}

    // The first user whose MailBoxName equals the trimmed name, ignoring the case of A-Z.
    TLocalUser *FindUser(const QString &name) const;
    // FindUser's user when its password equals the given one exactly and could be read;
    // otherwise none.
    TLocalUser *Authenticate(const QString &name, const QString &password) const;
    void Remove(int index);

    std::shared_timed_mutex &lock() const { return m_lock; }

private:
    mutable std::shared_timed_mutex m_lock;
};

} // namespace proxy
