/*
 * Defines the connection options of "entries add" and applies them to an account entry.
 * applyConnectionOptions validates each option given and stores it in a normalized form: the
 * security text, a hex fingerprint, a lower-case login method, and the provider name as oauth2.ini
 * spells it. Combinations are checked against the entry's fields after these changes, not only
 * against the options given. The column helpers turn those stored fields into the text that
 * "entries list" shows.
 */
#include "apps/postwick/EntryOptions.h"

#include "platform/net/Security.h"
#include "platform/net/TlsCertificate.h"
#include "platform/oauth/ProviderSettings.h"

#include <stdexcept>

namespace postwick {

namespace {

using cli::UsageError;

const QString SecurityOption = QStringLiteral("security");
const QString FingerprintOption = QStringLiteral("fingerprint");
const QString AuthOption = QStringLiteral("auth");
const QString ProviderOption = QStringLiteral("oauth2-provider");
const QString PasswordLogin = QStringLiteral("password");
const QString OAuth2Login = QStringLiteral("oauth2");

// Parsed and written back through net::securityText, so the entry stores that canonical text
// whatever spelling was typed.
QString checkedSecurity(const QString &text)
{
    const std::optional<net::Security> security = net::parseSecurity(text);
    if (!security)
        throw UsageError(QStringLiteral("--security must be none, starttls, tls or auto, not \"%1\"").arg(text));
    return net::securityText(*security);
}

QString checkedFingerprint(const QString &text)
{
    const std::optional<QByteArray> digest = net::parseFingerprint(text.toUtf8());
    if (!digest)
        throw UsageError(QStringLiteral("--fingerprint must be a SHA-256 fingerprint (64 hex digits, colons "
                                        "allowed), not \"%1\"").arg(text));
    // toHex gives lower-case digits without colons, so every accepted spelling is stored the same
    // way.
    return QString::fromLatin1(digest->toHex());
}

QString checkedAuth(const QString &text)
{
    // " OAuth2 " is accepted and stored as "oauth2".
    const QString method = text.trimmed().toLower();
    if (method != PasswordLogin && method != OAuth2Login)
        throw UsageError(QStringLiteral("--auth must be password or oauth2, not \"%1\"").arg(text));
    return method;
}

// The provider's name as oauth2.ini spells it.
QString checkedProvider(const QString &name, const QString &dataDir)
{
    const QList<oauth::Provider> providers = oauth::providerSettings::load(dataDir);
    const oauth::Provider *provider = oauth::providerSettings::find(providers, name.trimmed());
    if (!provider) {
        QStringList known;
        for (const oauth::Provider &each : providers)
            known << each.name;
        throw std::runtime_error(QStringLiteral("no OAuth2 provider %1 in %2; known: %3")
                                     .arg(name.trimmed(), QLatin1String(oauth::providerSettings::FileName),
                                          known.join(QStringLiteral(", ")))
                                     .toStdString());
    }
    if (provider->clientId.isEmpty())
        throw std::runtime_error(QStringLiteral("OAuth2 provider %1 has no client id: set ClientId in its section "
                                                "[%1] of %2 in the data folder")
                                     .arg(provider->name, QLatin1String(oauth::providerSettings::FileName))
                                     .toStdString());
    return provider->name;
}

} // namespace

QList<cli::Option> connectionOptions()
{
    return {
        {SecurityOption, QStringLiteral("MODE"),
         QStringLiteral("entries add: none, starttls (STLS required), tls (from the first byte) or\n"
                        "auto (default: TLS on port 995, otherwise STLS when the server offers it)")},
        {FingerprintOption, QStringLiteral("SHA256"),
         QStringLiteral("entries add: trust the server certificate with this SHA-256 fingerprint\n"
                        "(64 hex digits, colons allowed) whoever signed it, and no other")},
        {AuthOption, QStringLiteral("METHOD"),
         QStringLiteral("entries add: password (default; AUTH PLAIN where offered, else USER/PASS)\n"
                        "or oauth2 (XOAUTH2 with a token: no password; sign in with entries signin)")},
        {ProviderOption, QStringLiteral("NAME"),
         QStringLiteral("entries add: the OAuth2 provider (a section of oauth2.ini with a client id)")},
    };
}

QStringList connectionOptionNames()
{
    return {SecurityOption, FingerprintOption, AuthOption, ProviderOption};
}

void applyConnectionOptions(const cli::Invocation &invocation, const QString &dataDir, proxy::TAccount &entry)
{
    // Security is applied first so that the fingerprint check below sees the new value. The check
    // also refuses a fingerprint when the entry's stored security is already none.
    if (invocation.has(SecurityOption))
        entry.Security = checkedSecurity(invocation.value(SecurityOption));
    if (invocation.has(FingerprintOption)) {
        if (entry.Security == net::securityText(net::Security::None))
            throw UsageError(QStringLiteral("--fingerprint needs TLS, which --security none turns off"));
        entry.Fingerprint = checkedFingerprint(invocation.value(FingerprintOption));
    }
    if (invocation.has(AuthOption))
        entry.AuthMethod = checkedAuth(invocation.value(AuthOption));
    // Decided from the entry after --auth has been applied, so an entry that already uses oauth2
    // counts even without --auth.
    const bool oauth2 = usesOAuth2(entry);
    if (invocation.has(ProviderOption) && !oauth2)
        throw UsageError(QStringLiteral("--oauth2-provider goes with --auth oauth2"));
    // an entry that signs in with OAuth2 already keeps its provider
    if (oauth2 && !invocation.has(ProviderOption) && entry.OAuth2Provider.isEmpty())
        throw UsageError(QStringLiteral("--auth oauth2 needs --oauth2-provider NAME"));
    if (oauth2)
        entry.OAuth2Provider = checkedProvider(invocation.value(ProviderOption), dataDir);
}

bool usesOAuth2(const proxy::TAccount &entry)
{
    return entry.AuthMethod == OAuth2Login;
}

QString securityColumn(const proxy::TAccount &entry)
{
    // An entry with a stored fingerprint shows "auto pinned".
    return entry.Fingerprint.isEmpty() ? entry.Security : entry.Security + QStringLiteral(" pinned");
}

QString loginColumn(const proxy::TAccount &entry)
{
    // The provider is appended only for oauth2, giving "oauth2 Google"; a password entry shows
    // just "password".
    return usesOAuth2(entry) ? entry.AuthMethod + QLatin1Char(' ') + entry.OAuth2Provider : entry.AuthMethod;
}

} // namespace postwick
