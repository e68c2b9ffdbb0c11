/*
 * Links the browser sign-in and token renewal to the token file: signIn runs authorize() and saves
 * what it returns, accessToken returns the stored token or refreshes it and saves the new set.
 * Both key the file by provider name and login.
 */
#include "platform/oauth/AccessTokens.h"

#include "platform/oauth/OAuthError.h"
#include "platform/oauth/TokenStore.h"

namespace oauth {

TokenSet signIn(const QString &dataFolder, const Provider &provider, const QString &login, int timeoutMs,
                const AuthorizationOptions &options)
{
    // The caller's own hint wins; only an empty one is replaced by the login.
    AuthorizationOptions withHint = options;
    if (withHint.loginHint.isEmpty())
        withHint.loginHint = login;
    const TokenSet tokens = authorize(provider, timeoutMs, withHint);
    TokenStore(dataFolder).save({provider.name, login}, tokens);
    return tokens;
}

QString accessToken(const QString &dataFolder, const Provider &provider, const QString &login,
                    const AccessTokenOptions &options)
{
    TokenStore store(dataFolder);
    const TokenKey key{provider.name, login};
    const std::optional<TokenSet> stored = store.find(key);
    if (!stored || stored->refreshToken.isEmpty())
        throw OAuthError(OAuthError::Kind::ReauthorizationNeeded,
                         QStringLiteral("%1 has no sign-in at %2 stored; sign in first.").arg(login, provider.name));
    // With the default margin of 60 s, a token expiring 30 s from now fails the test below and is
    // renewed rather than returned.
    const QDateTime renewFrom = QDateTime::currentDateTimeUtc().addSecs(options.renewalMarginSeconds);
    if (!stored->accessToken.isEmpty() && stored->expiresAt.isValid() && stored->expiresAt > renewFrom)
        return stored->accessToken;
    // Checked only before a refresh, so a stored token with time left is returned without it.
    requireUsable(provider);
    const TokenSet renewed = requestTokens(provider.tokenUrl, refreshFields(provider, stored->refreshToken),
                                           Grant::RefreshToken, {options.timeoutMs, options.stopRequested});
    store.save(key, renewed);
    return renewed.accessToken;
}

} // namespace oauth
