#pragma once

#include "platform/oauth/Provider.h"
#include "platform/oauth/TokenReply.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

class QNetworkReply;

namespace oauth {

inline constexpr int DefaultTokenRequestTimeoutMs = 30000;
// How often a waiting request asks the stop request: a stop ends it within this much.
inline constexpr int StopPollMs = 50;

// The network access of token requests: redirects are never followed (a token endpoint
// has no business sending the grant elsewhere), and an answer that grows past
// MaxTokenReplyBytes is cut off.
class TokenNetworkAccess : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *body) override;
};

// The tokens of a finished answer of TokenNetworkAccess. Throws OAuthError: Unreachable
// when no HTTP answer came, what parseTokenReply throws otherwise.
TokenSet readTokenReply(QNetworkReply *reply, Grant grant);

using FormFields = QList<std::pair<QString, QString>>;

// application/x-www-form-urlencoded, every character outside the unreserved set encoded
// (a "+" in a token would otherwise read as a blank).
QByteArray formBody(const FormFields &fields);

// The fields of a refresh (RFC 6749 section 6) with the client's credentials.
FormFields refreshFields(const Provider &provider, const QString &refreshToken);

struct TokenRequestOptions {
    int timeoutMs = DefaultTokenRequestTimeoutMs;
    std::function<bool()> stopRequested; // may be empty
};

// Posts the fields to the token endpoint and reads the answer, blocking the calling thread
// in an event loop of its own, so that a worker thread without one can call it. Throws
// OAuthError: TimedOut, Cancelled (stop request), or what readTokenReply throws.
TokenSet requestTokens(const QUrl &tokenUrl, const FormFields &fields, Grant grant, const TokenRequestOptions &options);

} // namespace oauth
