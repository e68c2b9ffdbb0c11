/*
 * Turns peer certificates into what a user sees and what a pin is compared with: a summary whose
 * fingerprint is SHA-256 over the DER form in hex, a pinned fingerprint read from hex text into
 * raw bytes, and a verdict that accepts a certificate by its pin or by an empty list of chain
 * errors.
 */
#include "platform/net/TlsCertificate.h"

#include "platform/net/PeerText.h"

#include <QCryptographicHash>
#include <QSslCertificate>

#include <cctype>

namespace net {

namespace {

constexpr qsizetype Sha256Bytes = 32;

// The names come from the server's certificate, which anyone can make.
QString nameOrPlaceholder(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("(no name)") : peerText(name);
}

bool isSeparator(char c)
{
    return c == ':' || c == ' ' || c == '\t';
}

} // namespace

CertificateInfo certificateInfo(const QSslCertificate &certificate)
{
    return {nameOrPlaceholder(certificate.subjectDisplayName()), nameOrPlaceholder(certificate.issuerDisplayName()),
            certificate.effectiveDate(),
            certificate.expiryDate(), QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex()};
}

std::optional<QByteArray> parseFingerprint(QByteArrayView text)
{
    QByteArray hex;
    for (const char c : text) {
        if (isSeparator(c))
            continue;
        // A 65th hex digit rejects the text at once; any byte that is neither a separator nor a
        // hex digit, such as "-", rejects it too.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || hex.size() == 2 * Sha256Bytes)
            return std::nullopt;
        hex.append(c);
    }
    // Fewer than 64 digits is rejected; exactly 64 give 32 raw bytes.
    if (hex.size() != 2 * Sha256Bytes)
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

QString fingerprintText(const QByteArray &sha256)
{
    // Bytes 0xab 0x01, for example, give "AB:01".
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

CertificateVerdict certificateVerdict(const std::optional<QByteArray> &pinnedSha256, const QByteArray &peerSha256,
                                      const QStringList &chainErrors)
{
    // A pin replaces the chain check: a matching pin accepts even with chain errors, and a
    // mismatch refuses even a certificate that verifies.
    if (pinnedSha256) {
        if (*pinnedSha256 == peerSha256)
            return {true, {}};
        return {false, QStringLiteral("the certificate is not the one pinned for this account")};
    }
    if (chainErrors.isEmpty())
        return {true, {}};
    // The chain errors, joined with "; ", become the refusal reason.
    return {false, chainErrors.join(QStringLiteral("; "))};
}

} // namespace net
