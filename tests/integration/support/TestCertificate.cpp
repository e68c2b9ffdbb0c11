/*
 * Makes self-signed certificates by running the openssl command twice: once to create the key and
 * certificate, and once to print the certificate's SHA-256 fingerprint, which is kept beside the
 * two paths. testCertificates() builds one shared pair on first call. storedPin() turns the
 * printed fingerprint into lowercase hex.
 */
#include "TestCertificate.h"

#include "ServerSupport.h"

#include <QDir>
#include <QProcess>

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int OpensslMsecs = 20000;

// Returns openssl's standard output. A run past OpensslMsecs, a crash or a nonzero exit throws,
// naming the subcommand (the first argument) and quoting standard error.
QByteArray runOpenssl(const QStringList &arguments)
{
    QProcess openssl;
    openssl.start(requireProgram(QStringLiteral("openssl")), arguments);
    if (!openssl.waitForFinished(OpensslMsecs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("openssl %1 failed: %2")
                                     .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAllStandardError()))
                                     .toStdString());
    return openssl.readAllStandardOutput();
}

} // namespace

TestCertificate makeSelfSignedCertificate(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The fingerprint stays empty until the certificate file exists and can be read back.
    TestCertificate certificate{dir.filePath(name + QStringLiteral(".crt")), dir.filePath(name + QStringLiteral(".key")),
                                {}};
    // An EC key: made in milliseconds, where RSA takes a noticeable part of a second.
    runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                QStringLiteral("/CN=%1 test server").arg(name), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:%1,DNS:localhost").arg(LoopbackHost), QStringLiteral("-keyout"),
                certificate.keyPath, QStringLiteral("-out"), certificate.certificatePath});
    // openssl prints a label, '=', then the colon-separated hex; everything after the first '=' is
    // kept.
    const QByteArray printed = runOpenssl({QStringLiteral("x509"), QStringLiteral("-in"), certificate.certificatePath,
                                           QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                                           QStringLiteral("-sha256")})
                                   .trimmed();
    certificate.opensslFingerprint = printed.mid(printed.indexOf('=') + 1);
    return certificate;
}

const TestCertificates &testCertificates()
{
    // A function-local static, so it is built once on first call, with initialisation thread-safe
    // since C++11. Both certificates live in its temporary folder until the program ends.
    static const TestCertificates made;
    return made;
}

QString storedPin(const TestCertificate &certificate)
{
    // Drops the colons and lowers the case, so "AB:CD:EF" becomes "abcdef".
    return QString::fromLatin1(certificate.opensslFingerprint).remove(QLatin1Char(':')).toLower();
}

} // namespace testsupport
