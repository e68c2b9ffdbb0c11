/*
 * Copies a cdsAccounts row into a MailAccount and builds sessions and SMTP server settings from
 * that copy. readMailAccount runs on the data module's thread and adds the module's data folder
 * and timeouts to the stored fields. A password that cannot be read becomes passwordError instead
 * of an exception. prepareSession checks the stored kind, security and login method before it
 * fills the session, so an unknown value fails that account with whyNot. With automatic security
 * it adds a check that records, per host and port in the data folder, that TLS was given, and
 * refuses a later plain connection to that server.
 */
#include "desktop/mail/MailAccount.h"

#include "desktop/mail/AccountToken.h"
#include "desktop/mail/DataModule.h"
#include "desktop/mail/session/CreateSession.h"
#include "platform/tlsmemory/TlsMemory.h"

namespace desktop {

MailAccount readMailAccount(const TDM &dm, int row)
{
    const table::Table &accounts = dm.cdsAccounts;
    MailAccount account;
    account.id = accounts.id(row);
    account.description = accounts.text(row, QStringLiteral("description"));
    account.proto = accounts.text(row, QStringLiteral("proto"));
    account.host = accounts.text(row, QStringLiteral("host"));
    account.port = int(accounts.integer(row, QStringLiteral("port")));
    account.login = accounts.text(row, QStringLiteral("login"));
    account.email = accounts.text(row, QStringLiteral("email"));
    account.smtpHost = accounts.text(row, QStringLiteral("smtp_host"));
    account.smtpPort = int(accounts.integer(row, QStringLiteral("smtp_host_port")));
    account.security = accounts.text(row, QStringLiteral("security"));
    account.fingerprint = accounts.text(row, QStringLiteral("fingerprint"));
    account.authMethod = accounts.text(row, QStringLiteral("authmethod"));
    account.oauth2Provider = accounts.text(row, QStringLiteral("oauth2provider"));
    account.smtpSecurity = accounts.text(row, QStringLiteral("smtp_security"));
    account.smtpFingerprint = accounts.text(row, QStringLiteral("smtp_fingerprint"));
    account.dataFolder = dm.dataDir();
    // misc.ini holds seconds and the sessions take milliseconds: 30 becomes 30000.
    account.greetingTimeoutMs = dm.settings().greetingTimeoutSeconds * 1000;
    account.answerDeadlineMs = dm.settings().answerDeadlineSeconds * 1000;
    // Caught so that an unreadable password fails only this account's password login later, which
    // setLogin reports, and not the whole read.
    try {
        account.password = dm.accountPassword(row);
    } catch (const PasswordError &error) {
        account.passwordError = QString::fromUtf8(error.what());
    }
    return account;
}

namespace {

// The desktop's password logins are USER and PASS (or AUTH PLAIN), never APOP.
constexpr int AuthTypeUserPass = 1;

TokenSource tokenSourceOf(const MailAccount &account)
{
    return {account.dataFolder, account.oauth2Provider, account.login};
}

// Fills the session's login; false with why when the account's login method is unknown.
bool setLogin(TPOP3Send &session, const MailAccount &account, TPOP3Send::StopRequest stopRequest, QString &whyNot)
{
    session.Username = account.login;
    if (account.authMethod == AuthMethodOAuth2) {
        session.Auth = TPOP3Send::AuthMethod::OAuth2;
        // The getter is handed to the session instead of a token, so a token is got only when the
        // login asks for it, and the stop request can cut that short.
        session.AccessToken = accessTokenGetter(tokenSourceOf(account), std::move(stopRequest));
        return true;
    }
    if (account.authMethod != AuthMethodPassword) {
        whyNot = QStringLiteral("the stored login method \"%1\" is none of password, oauth2").arg(account.authMethod);
        return false;
    }
    // Checked only for password logins, so an OAuth2 account logs in even when its stored password
    // cannot be read.
    if (!account.passwordError.isEmpty()) {
        whyNot = account.passwordError;
        return false;
    }
    session.AuthType = AuthTypeUserPass;
    session.Password = account.password;
    return true;
}

// With automatic security on a port without implicit TLS, STLS is what keeps the password
// off the wire, and a man in the middle has only to hide it. A server that gave TLS once is
// remembered, and refused from then on when it offers none.
std::function<QString(bool)> downgradeCheck(const MailAccount &account)
{
    const quint16 port = quint16(account.port);
    // No check at all, the empty function, when there is no data folder to keep the record, or
    // when automatic security on this port does not mean STARTTLS if offered.
    if (account.dataFolder.isEmpty()
        || net::effectiveSecurity(net::Security::Auto, port, net::MailProtocol::Pop3) != net::SecurityPlan::StartTlsIfOffered)
        return {};
    // Captures folder, host and port by value, so the check outlives the MailAccount it was made
    // from.
    return [folder = account.dataFolder, host = account.host, port](bool encrypted) -> QString {
        try {
            if (encrypted) {
                tlsmemory::remember(folder, host, port);
                return {};
            }
            if (!tlsmemory::seen(folder, host, port))
                return {};
        } catch (const std::exception &error) {
            // Without the record nothing is known: the login is not sent unprotected.
            if (!encrypted)
                return QString::fromUtf8(error.what());
            // A record that cannot be written after an encrypted connection does not stop the
            // login.
            return {};
        }
        // Reached only for a plain connection to a server recorded as having given TLS before.
        return tlsmemory::downgradeRefusal(host, port, tlsmemory::desktopReset(host, port));
    };
}

} // namespace

std::unique_ptr<TPOP3Send> prepareSession(const MailAccount &account, int timeoutMs,
                                          TPOP3Send::StopRequest stopRequest, QString &whyNot)
{
    // Chooses the session class by proto; null for a kind that has no session.
    std::unique_ptr<TPOP3Send> session = CreateSession(account.proto);
    if (!session) {
        whyNot = QStringLiteral("accounts of the kind %1 cannot be read yet").arg(account.proto);
        return nullptr;
    }
    const std::optional<net::Security> security = net::parseSecurity(account.security);
    if (!security) {
        // Never a quiet fall-back to plain text: the password would go out unprotected.
        whyNot = QStringLiteral("the stored security \"%1\" is none of auto, none, starttls, tls").arg(account.security);
        return nullptr;
    }
    // The login is filled before host and port, so an account that fails here returns early and
    // its half-filled session is dropped.
    if (!setLogin(*session, account, stopRequest, whyNot))
        return nullptr;
    session->Host = account.host;
    session->Port = QString::number(account.port);
    session->SecurityMode = *security;
    // Only Auto gets the downgrade check; none, starttls and tls are used as stored.
    if (*security == net::Security::Auto)
        session->SecurityCheck = downgradeCheck(account);
    session->Fingerprint = account.fingerprint;
    session->Timeout = timeoutMs;
    session->GreetingTimeout = account.greetingTimeoutMs;
    session->AnswerDeadline = account.answerDeadlineMs;
    // stopRequest was copied into setLogin above, so it is moved only here, at its last use.
    session->setStopRequest(std::move(stopRequest));
    return session;
}

SmtpServer smtpServerOf(const MailAccount &account, const OutgoingMail::StopRequest &stop)
{
    SmtpServer server;
    // Only the host is trimmed; the port and the other settings are taken as stored.
    server.host = account.smtpHost.trimmed();
    server.port = account.smtpPort;
    server.security = account.smtpSecurity;
    server.fingerprint = account.smtpFingerprint;
    server.login = account.login;
    server.dataFolder = account.dataFolder;
    server.greetingTimeoutMs = account.greetingTimeoutMs;
    server.answerDeadlineMs = account.answerDeadlineMs;
    // Exactly one credential is set: the token getter for OAuth2, and the stored password for any
    // other method.
    if (account.authMethod == AuthMethodOAuth2)
        server.accessToken = accessTokenGetter(tokenSourceOf(account), stop);
    else
        server.password = account.password;
    return server;
}

} // namespace desktop
