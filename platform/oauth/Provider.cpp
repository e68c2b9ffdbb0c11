/*
 * Supplies the built-in provider presets and the checks that provider values and endpoints pass
 * before the settings accept them or a flow sends anything; requireUsable() is the last gate, run
 * by the flow's start() and before a token refresh.
 */
#include "platform/oauth/Provider.h"

#include "platform/oauth/OAuthError.h"

#include <QHostAddress>

namespace oauth {

QList<Provider> providerPresets()
{
    Provider google;
    google.name = QStringLiteral("Google");
    google.authorizationUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    google.tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    google.scopes = {QStringLiteral("https://mail.google.com/")};
    google.authorizationParameters.setQueryItems(
        {{QStringLiteral("access_type"), QStringLiteral("offline")}, {QStringLiteral("prompt"), QStringLiteral("consent")}});

    Provider microsoft;
    microsoft.name = QStringLiteral("Microsoft");
    microsoft.authorizationUrl = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"));
    microsoft.tokenUrl = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
    // offline_access is the scope that makes this provider issue a refresh token.
    microsoft.scopes = {QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All"),
                        QStringLiteral("https://outlook.office.com/SMTP.Send"), QStringLiteral("offline_access")};
    return {google, microsoft};
}

bool isAllowedEndpoint(const QUrl &url)
{
    // A URL with user info or a fragment, or without a host, is refused whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool isScopeToken(const QString &text)
{
    return isPrintableAsciiWord(text) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\\'));
}

bool isPrintableAsciiWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Rejects control characters, the blank (0x20), DEL and every non-ASCII character.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

bool isReservedAuthorizationParameter(const QString &key)
{
    static const QStringList reserved{QStringLiteral("response_type"), QStringLiteral("client_id"),
                                      QStringLiteral("redirect_uri"), QStringLiteral("scope"),
                                      QStringLiteral("state"), QStringLiteral("code_challenge"),
                                      QStringLiteral("code_challenge_method")};
    // Case-insensitive, so "State" is reserved as well as "state".
    return reserved.contains(key, Qt::CaseInsensitive);
}

void requireUsable(const Provider &provider)
{
    // refuse throws, so only the first missing item is named.
    const auto refuse = [&](const QString &what) {
        throw OAuthError(OAuthError::Kind::NotConfigured,
                         QStringLiteral("The OAuth provider \"%1\" %2 (see oauth2.ini).").arg(provider.name, what));
    };
    if (provider.clientId.isEmpty())
        refuse(QStringLiteral("has no client id"));
    if (!isAllowedEndpoint(provider.authorizationUrl) || !isAllowedEndpoint(provider.tokenUrl))
        refuse(QStringLiteral("has no valid HTTPS endpoint"));
}

} // namespace oauth
