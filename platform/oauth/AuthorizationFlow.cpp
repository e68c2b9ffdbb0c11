/*
 * Runs the browser authorization-code sign-in on top of Qt's QOAuth2AuthorizationCodeFlow. start()
 * builds the network access, the loopback listener and the Qt flow, adds PKCE and provider
 * parameters through the modify-parameters hook, starts the deadline and calls grant(). The
 * browser URL goes to openBrowser(), the redirect's values to checkRedirect(), and the token
 * answer, through LoopbackReplyHandler, to readTokens(). Every ending passes through finish(),
 * whose m_finished flag makes the first granted() or failed() the only one; authorize() waits for
 * it in a local event loop.
 */
#include "platform/oauth/AuthorizationFlow.h"

#include "platform/oauth/Pkce.h"
#include "platform/oauth/TokenRequest.h"
#include "platform/ui/UrlOpener.h"

#include <QEventLoop>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>

#include <optional>

namespace oauth {

// The listener of the browser's redirect. Qt's own reading of the token answer trusts it
// (and logs it when it is not JSON), so the answer goes to AuthorizationFlow instead.
class LoopbackReplyHandler : public QOAuthHttpServerReplyHandler {
public:
    // Binds to the loopback address only, so no other machine can deliver a redirect.
    LoopbackReplyHandler(quint16 port, std::function<void(QNetworkReply *)> onTokenReply, QObject *parent)
        : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, port, parent), m_onTokenReply(std::move(onTokenReply))
    {
        setCallbackText(QStringLiteral("Sorvex has the sign-in; this page may be closed."));
    }

    // The reply is handed on whole, so Qt never parses or logs the token answer.
    void networkReplyFinished(QNetworkReply *reply) override { m_onTokenReply(reply); }

private:
    std::function<void(QNetworkReply *)> m_onTokenReply;
};

namespace {

using Stage = QAbstractOAuth::Stage;
using Parameters = QMultiMap<QString, QVariant>;

// 24 random bytes encode to exactly 32 base64url characters, with no padding to drop.
constexpr int StateRandomBytes = 24;

QString newState()
{
    QByteArray random(StateRandomBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Qt puts the parameters into a query as they are, reading "%" as the start of an escape;
// so values are given encoded, as Qt does with its own code and redirect_uri.
QVariant encoded(const QString &value)
{
    // For example "a b&c" becomes "a%20b%26c", so a blank or '&' in a value cannot split the
    // query.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

AuthorizationFlow::AuthorizationFlow(const Provider &provider, int timeoutMs, const AuthorizationOptions &options,
                                     QObject *parent)
    : QObject(parent), m_provider(provider), m_options(options), m_timeoutMs(timeoutMs)
{
    // Fires once; the message rounds down, so 90000 ms reads as 90 s.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(OAuthError::Kind::TimedOut,
             QStringLiteral("The sign-in at %1 did not end within %2 s.").arg(m_provider.name).arg(m_timeoutMs / 1000));
    });
}

AuthorizationFlow::~AuthorizationFlow() = default;

void AuthorizationFlow::start()
{
    // Throws before any object is made or anything is sent; the only failure that is not a
    // failed() signal.
    requireUsable(m_provider);
    // Kept for the token request; only its challenge goes into the browser URL.
    m_verifier = pkce::makeVerifier();
    m_network = new TokenNetworkAccess(this);
    m_replyHandler = new LoopbackReplyHandler(m_provider.redirectPort, [this](QNetworkReply *reply) { readTokens(reply); }, this);
    // A port already in use emits failed() synchronously, inside start(); authorize() checks for
    // that before entering its loop.
    if (!m_replyHandler->isListening()) {
        fail(OAuthError::Kind::Unreachable, QStringLiteral("Cannot listen on 127.0.0.1 port %1 for the browser's answer.")
                                                .arg(m_provider.redirectPort));
        return;
    }
    m_flow = new QOAuth2AuthorizationCodeFlow(m_network, this);
    m_flow->setAuthorizationUrl(m_provider.authorizationUrl);
    m_flow->setAccessTokenUrl(m_provider.tokenUrl);
    m_flow->setClientIdentifier(m_provider.clientId);
    m_flow->setScope(m_provider.scopes.join(QLatin1Char(' ')));
    m_flow->setState(newState());
    m_flow->setReplyHandler(m_replyHandler);
    // Runs once per stage: challenge, provider parameters and login hint go into the browser URL,
    // the verifier and any secret into the token request.
    m_flow->setModifyParametersFunction([this](Stage stage, Parameters *parameters) {
        if (stage == Stage::RequestingAuthorization) {
            parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(pkce::challengeOf(m_verifier)));
            parameters->insert(QStringLiteral("code_challenge_method"), QString::fromLatin1(pkce::ChallengeMethod));
            // Decoded first and encoded again by encoded(), so a value already percent-encoded in
            // the settings is not encoded twice.
            for (const auto &[name, value] : m_provider.authorizationParameters.queryItems(QUrl::FullyDecoded))
                parameters->insert(name, encoded(value));
            if (!m_options.loginHint.isEmpty())
                parameters->insert(QStringLiteral("login_hint"), encoded(m_options.loginHint));
        } else if (stage == Stage::RequestingAccessToken) {
            parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier));
            if (!m_provider.clientSecret.isEmpty())
                parameters->insert(QStringLiteral("client_secret"), encoded(m_provider.clientSecret));
        }
    });
    // After Qt's own handler of the redirect, which ignores one of another state silently.
    connect(m_replyHandler, &QAbstractOAuthReplyHandler::callbackReceived, this, &AuthorizationFlow::checkRedirect);
    connect(m_flow, &QAbstractOAuth::authorizeWithBrowser, this, &AuthorizationFlow::openBrowser);
    // Counts from here, covering the browser, the redirect and the token request.
    m_deadline.start(m_timeoutMs);
    m_flow->grant();
}

void AuthorizationFlow::cancel()
{
    fail(OAuthError::Kind::Cancelled, QStringLiteral("The sign-in at %1 was cancelled.").arg(m_provider.name));
}

void AuthorizationFlow::openBrowser(const QUrl &url)
{
    // A browser that cannot be opened ends the flow at once instead of waiting for the deadline.
    if (!ui::urlOpener().openUrl(url))
        fail(OAuthError::Kind::NotConfigured, QStringLiteral("No web browser could be opened for the sign-in at %1.")
                                                  .arg(m_provider.name));
}

void AuthorizationFlow::checkRedirect(const QVariantMap &values)
{
    const QString error = values.value(QStringLiteral("error")).toString();
    const QString code = values.value(QStringLiteral("code")).toString();
    const QString state = values.value(QStringLiteral("state")).toString();
    // Missing keys read as empty strings, so a request carrying none of the three is taken for
    // something other than the redirect.
    if (m_finished || (error.isEmpty() && code.isEmpty() && state.isEmpty()))
        return; // not the redirect: the browser asking for an icon, say
    // State is checked first, so an error or code from a foreign redirect is never reported or
    // used; an empty state is a mismatch too. Only a well-formed OAuth error code is put into the
    // message.
    if (state != m_flow->state())
        fail(OAuthError::Kind::StateMismatch,
             QStringLiteral("The browser brought back an answer that belongs to no sign-in of this program; try again."));
    else if (error == QLatin1String("access_denied"))
        fail(OAuthError::Kind::Denied, QStringLiteral("Access was refused at %1 in the browser.").arg(m_provider.name));
    else if (!error.isEmpty())
        fail(OAuthError::Kind::Refused, QStringLiteral("%1 refused the sign-in (%2).")
                                            .arg(m_provider.name,
                                                 isOAuthErrorCode(error) ? error : QStringLiteral("an unknown error")));
    else if (code.isEmpty())
        fail(OAuthError::Kind::BadReply, QStringLiteral("%1 sent no authorization code.").arg(m_provider.name));
}

void AuthorizationFlow::readTokens(QNetworkReply *reply)
{
    // A token answer arriving after a timeout or cancel is dropped.
    if (m_finished)
        return;
    try {
        const TokenSet tokens = readTokenReply(reply, Grant::AuthorizationCode);
        // finish() comes before the signal, so a slot that cancels finds the flow ended and fail()
        // does nothing.
        finish();
        Q_EMIT granted(tokens);
    } catch (const OAuthError &e) {
        fail(e.kind(), e.message());
    }
}

void AuthorizationFlow::fail(OAuthError::Kind kind, const QString &message)
{
    // Only the first ending counts; later timeouts, cancels or errors stop here.
    if (m_finished)
        return;
    finish();
    Q_EMIT failed(kind, message);
}

void AuthorizationFlow::finish()
{
    // Stopping the deadline keeps a TimedOut from following a success; closing the listener ends
    // further redirects.
    m_finished = true;
    m_deadline.stop();
    // Null when start() threw before making the handler.
    if (m_replyHandler)
        m_replyHandler->close();
}

TokenSet authorize(const Provider &provider, int timeoutMs, const AuthorizationOptions &options)
{
    // A loop of its own lets a caller with no running loop, such as a command, wait for the
    // browser.
    QEventLoop loop;
    AuthorizationFlow flow(provider, timeoutMs, options);
    std::optional<TokenSet> tokens;
    std::optional<OAuthError> error;
    QObject::connect(&flow, &AuthorizationFlow::granted, &loop, [&](const TokenSet &granted) {
        tokens = granted;
        loop.quit();
    });
    QObject::connect(&flow, &AuthorizationFlow::failed, &loop, [&](OAuthError::Kind kind, const QString &message) {
        error.emplace(kind, message);
        loop.quit();
    });
    // Polls the caller's stop request every StopPollMs; a stop cancels the flow, which then fails
    // as Cancelled.
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &flow, [&] {
        if (options.stopRequested && options.stopRequested())
            flow.cancel();
    });
    stopPoll.start(StopPollMs);
    flow.start();
    // start() may already have ended the flow synchronously (port in use, no browser); a loop
    // entered then would wait for a signal that has already come.
    if (!tokens && !error)
        loop.exec();
    if (error)
        throw *error;
    return *tokens;
}

} // namespace oauth
