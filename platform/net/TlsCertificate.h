#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QSslCertificate;

namespace net {

// What a window shows of a server's certificate when it offers to trust it (the names as
// peerText).
struct CertificateInfo {
    QString subject;
    QString issuer;
    QDateTime notBefore;
    QDateTime notAfter;
    // SHA-256 of the certificate's DER bytes, lowercase hex without separators: the text an
    // account stores to pin the certificate.
    QByteArray sha256Hex;

    bool operator==(const CertificateInfo &) const = default;
};

CertificateInfo certificateInfo(const QSslCertificate &certificate);

// A SHA-256 fingerprint as the user or a file gives it: 64 hex digits, with colons and blanks
// anywhere and in either letter case. Returns the 32 bytes of the digest; none for anything
// else (a digit too many or too few, other characters).
std::optional<QByteArray> parseFingerprint(QByteArrayView text);

// A fingerprint as people compare it and openssl prints it: the digest's bytes in upper-case
// hex joined by colons ("9F:86:...").
QString fingerprintText(const QByteArray &sha256);

// Whether the peer's certificate is accepted. chainErrors are the verification's complaints
// (chain, host name, dates); pinnedSha256 the 32-byte digest an account pinned, if any. A
// pinned certificate is accepted whatever the chain says, and nothing else is.
struct CertificateVerdict {
    bool accepted = false;
    QString reason;  // why it was refused; empty when accepted
};
CertificateVerdict certificateVerdict(const std::optional<QByteArray> &pinnedSha256, const QByteArray &peerSha256,
                                      const QStringList &chainErrors);

} // namespace net
