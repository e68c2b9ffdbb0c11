#pragma once

#include "platform/oauth/OAuthError.h"
#include "platform/oauth/Provider.h"
#include "platform/oauth/TokenReply.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;

namespace oauth {

class LoopbackReplyHandler;
class TokenNetworkAccess;

// How long a sign-in in the browser may take before the flow gives up.
inline constexpr int DefaultAuthorizationTimeoutMs = 5 * 60 * 1000;

struct AuthorizationOptions {
    QString loginHint;                   // the account's login, sent as login_hint when given
    std::function<bool()> stopRequested; // asked by authorize() while it waits; may be empty
};

// The authorization-code grant with PKCE (S256) in the user's browser, opened through
// ui::urlOpener(); the redirect comes back to a listener on 127.0.0.1 (RFC 8252). Runs on
// the thread it lives on, which needs an event loop. Ends with exactly one of granted() and
// failed(); the state of the redirect is checked before its code is used.
class AuthorizationFlow : public QObject {
    Q_OBJECT

public:
    AuthorizationFlow(const Provider &provider, int timeoutMs, const AuthorizationOptions &options = {},
                      QObject *parent = nullptr);
    ~AuthorizationFlow() override;

    // Throws OAuthError (NotConfigured) for a provider without client id or endpoints;
    // every later failure comes as failed().
    void start();
    void cancel();

Q_SIGNALS:
    void granted(const oauth::TokenSet &tokens);
    void failed(oauth::OAuthError::Kind kind, const QString &message);

private:
    void openBrowser(const QUrl &url);
    void checkRedirect(const QVariantMap &values);
    void readTokens(QNetworkReply *reply);
    void fail(OAuthError::Kind kind, const QString &message);
    void finish();

    Provider m_provider;
    AuthorizationOptions m_options;
    int m_timeoutMs;
    QByteArray m_verifier;
    QTimer m_deadline;
    TokenNetworkAccess *m_network = nullptr;
    LoopbackReplyHandler *m_replyHandler = nullptr;
    QOAuth2AuthorizationCodeFlow *m_flow = nullptr;
    bool m_finished = false;
};

// Runs an AuthorizationFlow in an event loop of its own until it is granted, fails, is
// stopped or times out: for a command or a dialog that waits. Throws OAuthError.
TokenSet authorize(const Provider &provider, int timeoutMs, const AuthorizationOptions &options = {});

} // namespace oauth
