#pragma once

#include <QByteArray>

// Proof Key for Code Exchange (RFC 7636): the flow sends the challenge with the
// authorization request and the verifier with the token request, so that an authorization
// code caught on its way through the browser is worth nothing without the verifier.
namespace oauth::pkce {

inline constexpr const char *ChallengeMethod = "S256";

// A new verifier: 32 bytes of the system's secure random source, base64url without
// padding (43 characters of the unreserved set).
QByteArray makeVerifier();

// BASE64URL(SHA256(verifier)) without padding.
QByteArray challengeOf(const QByteArray &verifier);

} // namespace oauth::pkce
