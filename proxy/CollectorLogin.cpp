/*
 * Turns a CollectorEntry into a logged-in POP3 session. collectorAccessToken finds the entry's
 * OAuth2 provider in the data folder's settings and gets a token before any server is contacted.
 * logInEntry then runs the TLS-memory check and sends either XOAUTH2 with that token or the
 * password. Every failure leaves as std::runtime_error whose text starts with login@server.
 */
#include "proxy/CollectorLogin.h"

#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/ProviderSettings.h"
#include "platform/tlsmemory/TlsMemory.h"

#include <stdexcept>

namespace proxy {

namespace {

[[noreturn]] void refuse(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString signInAdvice(const CollectorEntry &entry)
{
    return QStringLiteral("(sign in with \"postwick entries signin %1 --server %2 --login %3\" or with "
                          "\"Sign in...\" in the account editor)")
        .arg(entry.mailBoxName, entry.serverName, entry.loginName);
}

} // namespace

QByteArray collectorAccessToken(const CollectorEntry &entry, const QString &dataFolder,
                                const std::function<bool()> &stopRequested)
{
    // This "login@server" label prefixes every error text below, so the log names the entry
    // without its password or token.
    const QString account = QStringLiteral("%1@%2").arg(entry.loginName, entry.serverName);
    const QList<oauth::Provider> providers = oauth::providerSettings::load(dataFolder);
    const oauth::Provider *provider = oauth::providerSettings::find(providers, entry.oauth2Provider);
    if (!provider)
        refuse(QStringLiteral("%1: no OAuth2 provider \"%2\" in %3").arg(account, entry.oauth2Provider,
                                                                         QLatin1String(oauth::providerSettings::FileName)));
    oauth::AccessTokenOptions options;
    options.stopRequested = stopRequested;
    try {
        return oauth::accessToken(dataFolder, *provider, entry.loginName, options).toUtf8();
    } catch (const oauth::OAuthError &e) {
        // Only a reauthorization error gets the sign-in advice, since no renewal can succeed until
        // the user signs in again; any other OAuth error names the provider instead. refuse never
        // returns, so the second call is reached only when the first is skipped.
        if (e.kind() == oauth::OAuthError::Kind::ReauthorizationNeeded)
            refuse(QStringLiteral("%1: %2 %3").arg(account, e.message(), signInAdvice(entry)));
        refuse(QStringLiteral("%1: no access token from %2: %3").arg(account, provider->name, e.message()));
    }
}

namespace {

// STLS is what keeps the password off the wire with automatic security, and a man in the
// middle has only to hide it.
void checkTlsMemory(const net::Pop3Client &client, const CollectorEntry &entry, const QString &dataFolder)
{
    const quint16 port = quint16(entry.serverPort);
    // The check applies only to automatic security, with a data folder to hold the record, on a
    // port where Auto means STLS if offered; explicit modes and implicit-TLS ports settle
    // encryption without it.
    if (entry.security != net::Security::Auto || dataFolder.isEmpty()
        || net::effectiveSecurity(net::Security::Auto, port, net::MailProtocol::Pop3) != net::SecurityPlan::StartTlsIfOffered)
        return;
    if (client.isEncrypted()) {
        try {
            tlsmemory::remember(dataFolder, entry.serverName, port);
        } catch (const std::exception &) {
            // not remembered this time: the next connection tries again
        }
        return;
    }
    // An unencrypted client at a server recorded as having given TLS before is refused here,
    // before logInEntry sends any credential.
    if (tlsmemory::seen(dataFolder, entry.serverName, port))
        refuse(tlsmemory::downgradeRefusal(entry.serverName, port, tlsmemory::proxyReset(entry.serverName, port)));
}

} // namespace

void logInEntry(net::Pop3Client &client, const CollectorEntry &entry, const QByteArray &accessToken,
                const QString &dataFolder)
{
    checkTlsMemory(client, entry, dataFolder);
    if (entry.login == CollectorEntry::Login::OAuth2)
        client.authenticate(net::SaslLogin::xoauth2(entry.loginName, accessToken));
    else
        client.passwordLogin(entry.loginName, entry.loginPassword);
}

} // namespace proxy
