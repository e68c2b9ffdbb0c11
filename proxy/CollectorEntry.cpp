/*
 * Turns a stored TAccount and its owning TLocalUser into the CollectorEntry a run works from.
 * Plain fields are copied as they are. The security text, the fingerprint and the login method are
 * parsed, and each one that cannot be parsed adds a reason to settingsProblem instead of being
 * replaced by a default.
 */
#include "proxy/CollectorEntry.h"

#include "platform/net/TlsCertificate.h"

namespace proxy {

namespace {

const QString PasswordLogin = QStringLiteral("password");
const QString OAuth2Login = QStringLiteral("oauth2");

QString entryName(const TAccount &entry)
{
    return QStringLiteral("%1@%2").arg(entry.LoginName, entry.ServerName);
}

} // namespace

CollectorEntry collectorEntry(const TLocalUser &user, const TAccount &entry)
{
    CollectorEntry taken;
    taken.mailBoxName = user.MailBoxName();
    taken.mailBox = user.MailBox;
    taken.loginName = entry.LoginName;
    taken.loginPassword = entry.LoginPassword;
    taken.serverName = entry.ServerName;
    taken.serverPort = entry.ServerPort;
    QStringList problems;
    if (const std::optional<net::Security> security = net::parseSecurity(entry.Security))
        taken.security = *security;
    else
        problems << QStringLiteral("security \"%1\" is none of auto, none, starttls, tls").arg(entry.Security);
    if (!entry.Fingerprint.isEmpty()) {
        taken.pinnedSha256 = net::parseFingerprint(entry.Fingerprint.toLatin1());
        if (!taken.pinnedSha256)
            problems << QStringLiteral("the stored certificate fingerprint is not a SHA-256 fingerprint");
    }
    // The method is compared ignoring case, so "OAuth2" gives Login::OAuth2 and "Password" keeps
    // the default Login::Password; an empty or other text keeps Password but records a problem.
    if (entry.AuthMethod.compare(OAuth2Login, Qt::CaseInsensitive) == 0)
        taken.login = CollectorEntry::Login::OAuth2;
    else if (entry.AuthMethod.compare(PasswordLogin, Qt::CaseInsensitive) != 0)
        problems << QStringLiteral("login method \"%1\" is neither password nor oauth2").arg(entry.AuthMethod);
    taken.oauth2Provider = entry.OAuth2Provider;
    // Two failures, such as a bad security mode and a bad fingerprint, give "entry user@host not
    // fetched: security ...; the stored certificate fingerprint ...".
    if (!problems.isEmpty())
        taken.settingsProblem = QStringLiteral("entry %1 not fetched: %2").arg(entryName(entry), problems.join(QStringLiteral("; ")));
    return taken;
}

} // namespace proxy
