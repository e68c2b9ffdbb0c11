/*
 * Checks the connection options of "account add" and turns them into values for the accounts
 * table, and turns a stored accounts row back into the text columns of "account list".
 * connectionValues runs one checker per option. Each checker returns the normalized text to store
 * or throws cli::UsageError, so a bad value stops the command before anything is written. The map
 * keys are the column names that connectionColumns reads back.
 */
#include "apps/sorvex/AccountConnection.h"

#include "desktop/mail/AccountToken.h"
#include "desktop/mail/DesktopTables.h"
#include "platform/net/Security.h"
#include "platform/net/TlsCertificate.h"

#include <optional>

namespace sorvexapp {

namespace {

const QString SecurityOption = QStringLiteral("security");
const QString FingerprintOption = QStringLiteral("fingerprint");
const QString SmtpSecurityOption = QStringLiteral("smtp-security");
const QString SmtpFingerprintOption = QStringLiteral("smtp-fingerprint");
const QString AuthOption = QStringLiteral("auth");
const QString ProviderOption = QStringLiteral("oauth2-provider");

// A missing option falls back to desktop::DefaultSecurity. An accepted value is stored as
// net::securityText of the parsed mode rather than as typed, so each mode has one stored spelling.
QString checkedSecurity(const cli::Invocation &invocation, const QString &option)
{
    const QString given = invocation.value(option, desktop::DefaultSecurity);
    const std::optional<net::Security> mode = net::parseSecurity(given);
    if (!mode)
        throw cli::UsageError(QStringLiteral("--%1 takes none, starttls, tls or auto, not \"%2\"").arg(option, given));
    return net::securityText(*mode);
}

// Blank or whitespace-only input means no pinned certificate and yields the empty string, which
// securityColumn reads as unpinned.
QString checkedFingerprint(const cli::Invocation &invocation, const QString &option)
{
    const QString given = invocation.value(option);
    if (given.trimmed().isEmpty())
        return {};
    const std::optional<QByteArray> digest = net::parseFingerprint(given.toLatin1());
    // Latin-1 and UTF-8 bytes match only for plain ASCII, so any non-ASCII character is rejected
    // even when parseFingerprint accepted the Latin-1 bytes.
    if (!digest || given.toLatin1() != given.toUtf8())
        throw cli::UsageError(
            QStringLiteral("--%1 takes a SHA-256 fingerprint of 64 hex digits (colons allowed), not \"%2\"")
                .arg(option, given));
    // toHex writes lowercase digits, so "AB:CD:..." and "abcd..." store the same text.
    return QString::fromLatin1(digest->toHex());
}

QString checkedAuth(const cli::Invocation &invocation)
{
    // The value is trimmed and lowercased before the lookup, so " OAuth2" is accepted; the error
    // message quotes the raw value instead.
    const QString given = invocation.value(AuthOption, desktop::AuthMethodPassword).trimmed().toLower();
    if (!desktop::AuthMethods.contains(given))
        throw cli::UsageError(QStringLiteral("--auth takes password or oauth2, not \"%1\"")
                                  .arg(invocation.value(AuthOption)));
    return given;
}

// The provider option is required exactly when the method is oauth2 and is refused otherwise. With
// password login the stored provider is empty.
QString checkedProvider(const cli::Invocation &invocation, const QString &auth, const QString &dataFolder)
{
    if (auth != desktop::AuthMethodOAuth2) {
        if (invocation.has(ProviderOption))
            throw cli::UsageError(QStringLiteral("--oauth2-provider needs --auth oauth2"));
        return {};
    }
    if (!invocation.has(ProviderOption))
        throw cli::UsageError(QStringLiteral("--auth oauth2 needs --oauth2-provider NAME"));
    QString whyNot;
    const std::optional<oauth::Provider> provider =
        desktop::signInProvider(dataFolder, invocation.value(ProviderOption), whyNot);
    if (!provider)
        throw cli::UsageError(whyNot);
    // Stores the name signInProvider returns, not the typed text; on failure whyNot carries its
    // reason, which becomes the usage error.
    return provider->name;
}

QString securityColumn(const table::Table &accounts, int row, const QString &security, const QString &fingerprint)
{
    QString text = accounts.text(row, security);
    if (!accounts.text(row, fingerprint).isEmpty())
        text += QStringLiteral(" pinned");
    return text;
}

} // namespace

QList<cli::Option> connectionOptions()
{
    return {
        {SecurityOption, QStringLiteral("MODE"), {}},
        {FingerprintOption, QStringLiteral("SHA256HEX"), {}},
        {AuthOption, QStringLiteral("METHOD"), {}},
        {ProviderOption, QStringLiteral("NAME"), {}},
        {SmtpSecurityOption, QStringLiteral("MODE"), {}},
        {SmtpFingerprintOption, QStringLiteral("SHA256HEX"), {}},
    };
}

QStringList connectionOptionNames()
{
    QStringList names;
    for (const cli::Option &option : connectionOptions())
        names.append(option.name);
    return names;
}

QVariantMap connectionValues(const cli::Invocation &invocation, const QString &dataFolder)
{
    // Checked first because checkedProvider needs it. The other checks run in the order of the
    // braced list, so the first bad option in that order is the one reported.
    const QString auth = checkedAuth(invocation);
    return {
        {QStringLiteral("security"), checkedSecurity(invocation, SecurityOption)},
        {QStringLiteral("fingerprint"), checkedFingerprint(invocation, FingerprintOption)},
        {QStringLiteral("authmethod"), auth},
        {QStringLiteral("oauth2provider"), checkedProvider(invocation, auth, dataFolder)},
        {QStringLiteral("smtp_security"), checkedSecurity(invocation, SmtpSecurityOption)},
        {QStringLiteral("smtp_fingerprint"), checkedFingerprint(invocation, SmtpFingerprintOption)},
    };
}

bool usesOAuth2(const QVariantMap &values)
{
    return values.value(QStringLiteral("authmethod")).toString() == desktop::AuthMethodOAuth2;
}

QStringList connectionColumns(const table::Table &accounts, int row)
{
    QString login = accounts.text(row, QStringLiteral("authmethod"));
    if (login == desktop::AuthMethodOAuth2)
        login += u' ' + accounts.text(row, QStringLiteral("oauth2provider"));
    // Example: "tls" with no fingerprint, SMTP "starttls" with one, and oauth2 with provider P
    // give "tls", "smtp starttls pinned", "oauth2 P".
    return {securityColumn(accounts, row, QStringLiteral("security"), QStringLiteral("fingerprint")),
            QStringLiteral("smtp ")
                + securityColumn(accounts, row, QStringLiteral("smtp_security"), QStringLiteral("smtp_fingerprint")),
            login};
}

} // namespace sorvexapp
