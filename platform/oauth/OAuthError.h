#pragma once

#include <QString>

#include <stdexcept>

namespace oauth {

// Every failure of this library. The text is for the user and never holds a token, an
// authorization code, a verifier or a secret; the kind tells the callers what to offer.
class OAuthError : public std::runtime_error {
public:
    enum class Kind {
        NotConfigured,         // the provider lacks a client id or a valid endpoint
        Unreachable,           // the endpoint could not be reached (name, connection, TLS)
        Denied,                // the user refused access in the browser
        StateMismatch,         // the redirect carried another state than the one sent
        BadReply,              // the provider's answer is malformed or out of range
        Refused,               // the provider refused the request with an error code
        ReauthorizationNeeded, // the stored sign-in is gone or revoked: sign in again
        TimedOut,
        Cancelled,             // cancelled by the user or a stop request
        Storage,               // the token file cannot be read or written
    };

    OAuthError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

} // namespace oauth
