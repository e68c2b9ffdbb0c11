/*
 * Turns a token endpoint's HTTP status and body into a TokenSet or an OAuthError. parseTokenReply
 * has replyObject bound and parse the body first. An "error" field is then weighed before the
 * status, so an OAuth refusal sent with any status becomes Refused or ReauthorizationNeeded. Only
 * after that must the status be 200 and the fields pass tokenField and lifetimeSeconds. Each
 * failure text names the field at fault but never quotes the server's values.
 */
#include "platform/oauth/TokenReply.h"

#include "platform/oauth/OAuthError.h"
#include "platform/oauth/Provider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace oauth {

namespace {

constexpr int HttpOk = 200;
constexpr qsizetype MaxErrorCodeChars = 64;

[[noreturn]] void badReply(const QString &problem)
{
    throw OAuthError(OAuthError::Kind::BadReply, QStringLiteral("The provider's token answer %1.").arg(problem));
}

[[noreturn]] void unexpectedStatus(int httpStatus)
{
    badReply(QStringLiteral("is HTTP status %1 without an OAuth error").arg(httpStatus));
}

[[noreturn]] void refuse(const QString &code, Grant grant)
{
    // A non-string "error" reads as empty text and so ends here as BadReply; only a code of a to z
    // and "_" reaches a message.
    if (!isOAuthErrorCode(code))
        badReply(QStringLiteral("carries an error code that is not an OAuth one"));
    // invalid_grant means the stored refresh token is dead only on a refresh; for the code grant
    // it stays a plain refusal.
    if (code == QLatin1String("invalid_grant") && grant == Grant::RefreshToken)
        throw OAuthError(OAuthError::Kind::ReauthorizationNeeded,
                         QStringLiteral("The provider no longer accepts the stored sign-in (invalid_grant); sign in again."));
    throw OAuthError(OAuthError::Kind::Refused, QStringLiteral("The provider refused the token request (%1).").arg(code));
}

QString tokenField(const QJsonObject &reply, const QString &name, bool required)
{
    const QJsonValue value = reply.value(name);
    // An absent optional field gives empty text, but a present one of another type, null included,
    // is still a bad reply.
    if (value.isUndefined() && !required)
        return {};
    if (!value.isString())
        badReply(QStringLiteral("has no %1 text").arg(name));
    const QString token = value.toString();
    if (token.size() > MaxTokenChars || !isPrintableAsciiWord(token))
        badReply(QStringLiteral("has a %1 that is not up to %2 printable characters").arg(name).arg(MaxTokenChars));
    return token;
}

qint64 lifetimeSeconds(const QJsonObject &reply)
{
    const QJsonValue value = reply.value(QStringLiteral("expires_in"));
    if (!value.isDouble())
        badReply(QStringLiteral("has no expires_in number"));
    const double seconds = value.toDouble();
    // Qt reads every JSON number as a double: 3600 passes as 3600 seconds, 3600.5 fails the floor
    // test, 0 fails the lower bound, and "3600" as text already failed isDouble.
    if (std::floor(seconds) != seconds || seconds < 1 || seconds > double(MaxExpiresInSeconds))
        badReply(QStringLiteral("has an expires_in that is not a whole number from 1 to %1 seconds").arg(MaxExpiresInSeconds));
    return qint64(seconds);
}

QJsonObject replyObject(int httpStatus, const QByteArray &body)
{
    if (body.size() > MaxTokenReplyBytes)
        badReply(QStringLiteral("is larger than %1 bytes").arg(MaxTokenReplyBytes));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that is no JSON object is reported by its status when that is not 200, and as not
    // JSON otherwise.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (httpStatus != HttpOk)
            unexpectedStatus(httpStatus);
        badReply(QStringLiteral("is not a JSON object"));
    }
    return document.object();
}

} // namespace

bool isOAuthErrorCode(const QString &code)
{
    if (code.isEmpty() || code.size() > MaxErrorCodeChars)
        return false;
    return std::all_of(code.begin(), code.end(),
                       [](QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_'); });
}

TokenSet parseTokenReply(int httpStatus, const QByteArray &body, Grant grant, const QDateTime &now)
{
    const QJsonObject reply = replyObject(httpStatus, body);
    if (reply.contains(QStringLiteral("error")))
        refuse(reply.value(QStringLiteral("error")).toString(), grant);
    if (httpStatus != HttpOk)
        unexpectedStatus(httpStatus);
    TokenSet tokens;
    tokens.accessToken = tokenField(reply, QStringLiteral("access_token"), true);
    // Compared without letter case, so "bearer" passes too.
    if (tokenField(reply, QStringLiteral("token_type"), true).compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0)
        badReply(QStringLiteral("is not of token_type Bearer"));
    tokens.expiresAt = now.toUTC().addSecs(lifetimeSeconds(reply));
    tokens.refreshToken = tokenField(reply, QStringLiteral("refresh_token"), grant == Grant::AuthorizationCode);
    return tokens;
}

} // namespace oauth
