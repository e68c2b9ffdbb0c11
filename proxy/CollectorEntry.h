#pragma once

#include "platform/net/Security.h"
#include "proxy/Accounts.h"
#include "proxy/MailBox.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace proxy {

// One remote entry as a run needs it, copied from the users list when the run starts, so
// that the run holds no lock while it talks to servers. An edit of the list takes effect
// with the next run; the mailbox is shared and outlives the user's removal meanwhile.
struct CollectorEntry {
    enum class Login { Password, OAuth2 };

    QString mailBoxName;
    std::shared_ptr<TMailBox> mailBox;
    QString loginName;
    QString loginPassword;
    QString serverName;
    qint32 serverPort = 0;
    net::Security security = net::Security::Auto;
    // The 32-byte digest of the certificate the user trusts; none: the system's authorities.
    std::optional<QByteArray> pinnedSha256;
    Login login = Login::Password;
    QString oauth2Provider;
    // Why the stored connection settings cannot be used (a security mode, fingerprint or
    // login method this version cannot read); the entry then fails with it, and is never
    // tried with weaker settings in their place.
    QString settingsProblem;
};

// The entry of `user` as a run sees it, its stored settings read.
CollectorEntry collectorEntry(const TLocalUser &user, const TAccount &entry);

} // namespace proxy
