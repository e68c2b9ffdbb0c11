#include "proxy/Accounts.h"

#include "collections/Connections.h"
#include "platform/secrets/Secrets.h"

namespace proxy {

namespace {

// Stands for a password field the data ended before: a protected form that never opens, so
// the item reads as one whose password does not decrypt, and is written back as such,
// rather than as one with the empty password that would let anybody in.
const QString PasswordNotRead = secrets::ProtectedPrefix;

// A password field as stored: protected, or plain from an older file. A protected password
// that does not decrypt loads empty rather than costing the item its other fields; its
// stored form is kept in `unreadable` and the reason in `problem`.
QString readPassword(collections::StreamReader &in, QString &unreadable, QString &problem)
{
    const QString stored = in.readString();
    unreadable.clear();
    problem.clear();
    if (!in.ok()) {
        unreadable = PasswordNotRead;
        problem = QStringLiteral("the file ends inside this item");
        return {};
    }
    try {
        return secrets::unprotect(stored);
    } catch (const secrets::SecretError &error) {
        unreadable = stored;
        problem = QString::fromUtf8(error.what());
        return {};
    }
}

// Throws secrets::SecretError when no key can be had, so a file is never rewritten with
// passwords that could not be protected.
QString storedPassword(const QString &plain, const QString &unreadable)
{
    return plain.isEmpty() && !unreadable.isEmpty() ? unreadable : secrets::protect(plain);
}

} // namespace

bool TAccount::HasConnectionSettings() const
{
    const TAccount defaults;
    return Security != defaults.Security || !Fingerprint.isEmpty() || AuthMethod != defaults.AuthMethod
        || !OAuth2Provider.isEmpty();
}

void TAccount::SaveToStream(collections::StreamWriter &out) const
{
    const bool settings = HasConnectionSettings();
    out.writeString(ConnectionName);
    out.writeByte(settings ? ConnectionSettingsMark : Reserved);
    out.writeString(LoginName);
    out.writeString(storedPassword(LoginPassword, m_unreadablePassword));
    out.writeString(ServerName);
    out.writeInt32(ServerPort);
    out.writeFlag(Enabled);
    if (!settings)
        return;
    out.writeString(Security);
    out.writeString(Fingerprint);
    out.writeString(AuthMethod);
    out.writeString(OAuth2Provider);
}

void TAccount::LoadFromStream(collections::StreamReader &in)
{
    ConnectionName = in.readString();
    Reserved = in.readByte();
    LoginName = in.readString();
    LoginPassword = readPassword(in, m_unreadablePassword, m_passwordProblem);
    ServerName = in.readString();
    ServerPort = in.readInt32();
    Enabled = in.readFlag();
    const TAccount defaults;
    if (Reserved != ConnectionSettingsMark) {
        Security = defaults.Security;
        Fingerprint.clear();
        AuthMethod = defaults.AuthMethod;
        OAuth2Provider.clear();
        return;
    }
    Reserved = defaults.Reserved;
    Security = in.readString();
    Fingerprint = in.readString();
    AuthMethod = in.readString();
    OAuth2Provider = in.readString();
}

void TAccount::KeepUnreadablePassword(const TAccount &previous)
{
    if (!LoginPassword.isEmpty() || !previous.PasswordUnreadable())
        return;
    m_unreadablePassword = previous.m_unreadablePassword;
    m_passwordProblem = previous.m_passwordProblem;
}

TLocalUser::TLocalUser() : MailBox(std::make_shared<TMailBox>()) {}

void TLocalUser::SetMailBoxPassword(const QString &password)
{
    m_mailBoxPassword = password.trimmed();
    m_unreadablePassword.clear();
    m_passwordProblem.clear();
}

void TLocalUser::SaveToStream(collections::StreamWriter &out) const
{
    out.writeString(m_mailBoxName);
    out.writeString(storedPassword(m_mailBoxPassword, m_unreadablePassword));
    out.writeString(MailBox->Path());
    Entries.SaveToStream(out);
    out.writeString(FullName);
}

void TLocalUser::LoadFromStream(collections::StreamReader &in)
{
    SetMailBoxName(in.readString());
    m_mailBoxPassword = readPassword(in, m_unreadablePassword, m_passwordProblem).trimmed();
    MailBox->SetPath(in.readString());
    Entries.LoadFromStream(in);
    FullName = in.readString();
}

TLocalUser *TLocalUsers::FindUser(const QString &name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < Count(); ++i) {
        if (collections::equalIgnoringAsciiCase(Items(i)->MailBoxName(), wanted))
            return Items(i);
    }
    return nullptr;
}

TLocalUser *TLocalUsers::Authenticate(const QString &name, const QString &password) const
{
    TLocalUser *user = FindUser(name);
    // A password that could not be read is not the empty password.
    return user && !user->PasswordUnreadable() && user->MailBoxPassword() == password ? user : nullptr;
}

void TLocalUsers::Remove(int index)
{
    TCoollection::Remove(index);
}

} // namespace proxy
