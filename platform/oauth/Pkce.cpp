/*
 * Makes PKCE verifiers from 32 system-random bytes and derives their S256 challenges, both as
 * unpadded base64url.
 */
#include "platform/oauth/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace oauth::pkce {

namespace {

constexpr int VerifierRandomBytes = 32;

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QByteArray makeVerifier()
{
    QByteArray random(VerifierRandomBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    // 32 bytes encode to 43 characters, the least RFC 7636 allows.
    return base64Url(random);
}

QByteArray challengeOf(const QByteArray &verifier)
{
    // Hashes the verifier's text, not its random bytes.
    return base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
}

} // namespace oauth::pkce
