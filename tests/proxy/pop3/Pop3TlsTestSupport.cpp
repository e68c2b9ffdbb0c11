/*
 * Creates a throwaway TLS certificate and key for tests by running the openssl command-line tool,
 * and reports failures as text rather than throwing. makeTestCertificate fills in both output
 * paths before openssl runs, so the caller sees the intended paths even when generation fails. It
 * restricts the key file's permissions only after a successful run.
 */
#include "Pop3TlsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace proxy::testing {

QString runOpenssl(const QStringList &arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // A failure to start, a run longer than 30 seconds, a crash and a nonzero exit code all count
    // as failure. The message then carries QProcess's error text and whatever openssl wrote to
    // standard error.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return QStringLiteral("openssl failed (install the packages of scripts/packages.txt): ")
            + openssl.errorString() + QLatin1Char(' ') + QString::fromUtf8(openssl.readAllStandardError());
    return {};
}

QString makeTestCertificate(const QString &folder, const QString &name, TestCertificate &made)
{
    const QDir dir(folder);
    made = {dir.filePath(name + QStringLiteral(".crt")), dir.filePath(name + QStringLiteral(".key"))};
    const QString failure = runOpenssl(
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
         QStringLiteral("-keyout"), made.keyPath, QStringLiteral("-out"), made.certificatePath});
    // Permissions are changed only when openssl succeeded, because otherwise the key file may not
    // exist.
    if (failure.isEmpty())
        QFile::setPermissions(made.keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return failure;
}

} // namespace proxy::testing
