#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace oauth {

// What a token endpoint grants.
struct TokenSet {
    QString accessToken;
    QString refreshToken; // empty when a refresh reply kept the one in use
    QDateTime expiresAt;  // UTC
};

// The grant a token request asked for, which decides what a reply must hold and what an
// "invalid_grant" means.
enum class Grant { AuthorizationCode, RefreshToken };

// Limits on a token endpoint's answer, which is hostile input. Real access tokens are a
// few kilobytes at most; lifetimes are an hour or so.
inline constexpr qsizetype MaxTokenReplyBytes = 64 * 1024;
inline constexpr qsizetype MaxTokenChars = 16 * 1024;
inline constexpr qint64 MaxExpiresInSeconds = 366LL * 24 * 60 * 60;

// Reads a token endpoint's answer (RFC 6749 5.1 and 5.2): a JSON object with a Bearer
// access_token, an expires_in of 1 s to MaxExpiresInSeconds and, for the code grant, a
// refresh_token; the tokens printable ASCII up to MaxTokenChars. Throws OAuthError: Refused
// for an OAuth error code (ReauthorizationNeeded for invalid_grant on a refresh), BadReply
// for anything else that is not such an answer. The texts never quote the answer.
TokenSet parseTokenReply(int httpStatus, const QByteArray &body, Grant grant, const QDateTime &now);

// Whether the text has the form of an RFC 6749 error code (lower-case words joined by "_").
// Only such codes are shown: a hostile server could put anything in the field.
bool isOAuthErrorCode(const QString &code);

} // namespace oauth
