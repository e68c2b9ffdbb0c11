#pragma once

#include "platform/oauth/AuthorizationFlow.h"
#include "platform/oauth/Provider.h"
#include "platform/oauth/TokenRequest.h"

#include <QString>

#include <functional>

// What a mail login calls: sign in once in the browser, then an access token whenever a
// login needs one.
namespace oauth {

// An access token that expires sooner than this is renewed before use, so that it does
// not run out between here and the server's check of the login.
inline constexpr int DefaultRenewalMarginSeconds = 60;

struct AccessTokenOptions {
    int renewalMarginSeconds = DefaultRenewalMarginSeconds;
    int timeoutMs = DefaultTokenRequestTimeoutMs;
    std::function<bool()> stopRequested; // may be empty
};

// Runs the browser sign-in (authorize()) for login at provider and stores its tokens in the
// data folder's token file. Needs an event loop on the calling thread's side (a GUI thread
// or a command's QCoreApplication). Throws OAuthError.
TokenSet signIn(const QString &dataFolder, const Provider &provider, const QString &login, int timeoutMs,
                const AuthorizationOptions &options = {});

// A valid access token for login at provider: the stored one while it has more than the
// margin left, otherwise one renewed with the stored refresh token (stored again). Blocks;
// callable from any thread, also one without an event loop. Throws OAuthError;
// ReauthorizationNeeded when nothing is stored or the provider refuses the refresh token:
// the user has to sign in again.
QString accessToken(const QString &dataFolder, const Provider &provider, const QString &login,
                    const AccessTokenOptions &options = {});

} // namespace oauth
