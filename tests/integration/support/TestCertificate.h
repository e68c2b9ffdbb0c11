#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

// A server's certificate and one that stands for it after it was changed.
struct TestCertificates {
    QTemporaryDir dir;
    TestCertificate server = makeSelfSignedCertificate(dir.path(), QStringLiteral("server"));
    TestCertificate changed = makeSelfSignedCertificate(dir.path(), QStringLiteral("changed"));
};

// Made once for the test program, on first use.
const TestCertificates &testCertificates();

// The certificate's SHA-256 as accounts and entries store a pin: lowercase hex.
QString storedPin(const TestCertificate &certificate);

} // namespace testsupport
