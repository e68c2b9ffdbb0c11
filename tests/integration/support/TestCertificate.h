#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// A self-signed certificate for 127.0.0.1 (and "localhost") with its private key, made by the
// openssl command in the given folder; valid from now for a day.
struct TestCertificate {
    QString certificatePath;
    QString keyPath;
    // SHA-256 fingerprint as openssl prints it ("AB:CD:..."), read back from the file.
    QByteArray opensslFingerprint;
};

// Throws std::runtime_error with openssl's messages when it is missing or fails.
TestCertificate makeSelfSignedCertificate(const QString &folder, const QString &name);

} // namespace testsupport
