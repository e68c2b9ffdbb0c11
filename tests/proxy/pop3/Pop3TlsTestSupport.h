#pragma once

#include <QString>
#include <QStringList>

namespace proxy::testing {

// A self-signed certificate for "localhost" and 127.0.0.1 with its private key, made by
// the openssl command into `folder` as <name>.crt and <name>.key (the key readable by its
// owner only).
struct TestCertificate {
    QString certificatePath;
    QString keyPath;
};

// Empty when openssl made the files; what went wrong otherwise.
QString makeTestCertificate(const QString &folder, const QString &name, TestCertificate &made);
// Runs the openssl command; empty when it succeeded, what went wrong otherwise.
QString runOpenssl(const QStringList &arguments);

} // namespace proxy::testing
