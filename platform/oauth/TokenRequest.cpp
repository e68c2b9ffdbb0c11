/*
 * Sends token requests and turns their answers into tokens. requestTokens form-encodes the fields
 * with formBody, posts them through its own TokenNetworkAccess and waits in a private event loop.
 * The wait ends when the reply finishes, the deadline fires or the stop poll finds a stop request;
 * the last two abort the reply after noting why in cutBy. readTokenReply then reports an oversized
 * or failed answer before parseTokenReply reads the rest.
 */
#include "platform/oauth/TokenRequest.h"

#include "platform/oauth/OAuthError.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

namespace oauth {

namespace {

// Set on a reply that createRequest cut off, so readTokenReply can tell an oversized answer from a
// network failure after the abort.
const char TooLargeProperty[] = "sorvexTooLarge";

QNetworkRequest tokenRequest(const QUrl &tokenUrl)
{
    QNetworkRequest request(tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    return request;
}

} // namespace

QNetworkReply *TokenNetworkAccess::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *body)
{
    QNetworkRequest manual(request);
    // Copied, so the manual redirect policy holds whatever the caller's request asked for.
    manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, manual, body);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // While nothing reads the reply before it finishes, as in requestTokens, the buffered
        // bytes are the whole answer so far; the check runs on each arrival and stops at the first
        // chunk past the limit.
        if (reply->bytesAvailable() > MaxTokenReplyBytes) {
            reply->setProperty(TooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

TokenSet readTokenReply(QNetworkReply *reply, Grant grant)
{
    // Checked first, since after the abort the reply would otherwise read as an ordinary failed
    // answer.
    if (reply->property(TooLargeProperty).toBool())
        throw OAuthError(OAuthError::Kind::BadReply,
                         QStringLiteral("The provider's token answer is larger than %1 bytes.").arg(MaxTokenReplyBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived; an answer with any status, error statuses included,
    // goes on to parseTokenReply.
    if (!status.isValid())
        throw OAuthError(OAuthError::Kind::Unreachable, QStringLiteral("The token endpoint %1 cannot be reached: %2")
                                                            .arg(reply->url().host(), reply->errorString()));
    return parseTokenReply(status.toInt(), reply->readAll(), grant, QDateTime::currentDateTimeUtc());
}

QByteArray formBody(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // For example a value "a+b c" becomes "a%2Bb%20c".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

FormFields refreshFields(const Provider &provider, const QString &refreshToken)
{
    FormFields fields{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                      {QStringLiteral("refresh_token"), refreshToken},
                      {QStringLiteral("client_id"), provider.clientId}};
    // A client without a secret sends client_id alone.
    if (!provider.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), provider.clientSecret});
    return fields;
}

TokenSet requestTokens(const QUrl &tokenUrl, const FormFields &fields, Grant grant, const TokenRequestOptions &options)
{
    // The loop first: it gives a thread that Qt did not start the event dispatcher that the
    // timers and the network access below need.
    QEventLoop loop;
    QTimer deadline;
    QTimer stopPoll;
    TokenNetworkAccess network;
    QNetworkReply *reply = network.post(tokenRequest(tokenUrl), formBody(fields));
    std::optional<OAuthError::Kind> cutBy;
    const auto cut = [&](OAuthError::Kind kind) {
        // The reason is set before the abort, because the abort ends the reply and with it the
        // loop.
        cutBy = kind;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { cut(OAuthError::Kind::TimedOut); });
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
        if (options.stopRequested && options.stopRequested())
            cut(OAuthError::Kind::Cancelled);
    });
    deadline.setSingleShot(true);
    deadline.start(options.timeoutMs);
    stopPoll.start(StopPollMs);
    // A reply that finished already would send no further finished signal, and the loop would then
    // wait for the deadline.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A cut reply is reported by its reason rather than by readTokenReply, which would see only an
    // aborted reply.
    if (cutBy == OAuthError::Kind::TimedOut)
        throw OAuthError(*cutBy, QStringLiteral("The token endpoint %1 did not answer within %2 ms.")
                                     .arg(tokenUrl.host())
                                     .arg(options.timeoutMs));
    if (cutBy)
        throw OAuthError(*cutBy, QStringLiteral("The token request was stopped."));
    return readTokenReply(reply, grant);
}

} // namespace oauth
