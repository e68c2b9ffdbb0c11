/*
 * Loads the certificate chain and private key that STLS offers, and builds the TLS configuration
 * each handshake uses. load reads both PEM files under a size cap and tries key algorithms in
 * turn. It collects warnings about the key file's permissions and the certificate's dates, and
 * tests the pair over a loopback connection before returning it. Any TlsLoadError becomes
 * loadPop3TlsIdentity's error text, and the identity it returns stays null.
 */
#include "proxy/Pop3ServerTls.h"

#include "platform/os/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

#include <stdexcept>

namespace proxy {

namespace {

// The loopback self-check waits at most this long, once to connect and once to accept, before it
// gives up with a warning.
constexpr int SelfCheckWaitMs = 2000;

class TlsLoadError : public std::runtime_error {
public:
    explicit TlsLoadError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// A certificate chain or a key takes a few KiB in PEM.
constexpr qint64 MaxPemFileBytes = qint64(1) * 1024 * 1024;

// The certificate and the key are files the user names, often links into a certificate
// tool's folder: links are followed.
QByteArray readFile(const QString &path, const QString &what)
{
    os::WholeFile file = os::readWholeFile(path, MaxPemFileBytes, os::Links::Follow);
    if (file.status == os::WholeFile::Status::Missing)
        throw TlsLoadError(QStringLiteral("cannot read the %1 file %2: it does not exist").arg(what, path));
    if (!file.read())
        throw TlsLoadError(QStringLiteral("cannot read the %1 file %2").arg(what, file.error(path)));
    return std::move(file.bytes);
}

QSslKey parsePrivateKey(const QByteArray &pem, const QString &path)
{
    // No passphrase is given, so an encrypted key parses as null for every algorithm and ends in
    // the error below.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        const QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    throw TlsLoadError(QStringLiteral("%1 holds no PEM private key without a passphrase (RSA, EC or DSA)").arg(path));
}

// Keeps the accepted descriptor for a socket of our own.
class DescriptorServer : public QTcpServer {
public:
    // Stays -1 until incomingConnection runs. The accepted socket is not queued, so the self-check
    // can wrap the descriptor in a QSslSocket of its own.
    qintptr accepted = -1;

protected:
    void incomingConnection(qintptr descriptor) override { accepted = descriptor; }
};

// The TLS library checks that the key belongs to the certificate when it sets up the first
// connection; a connection of this process to itself asks it now, not when a client comes.
// Empty when the key fits; the reason otherwise.
QString contextProblem(const Pop3TlsIdentity &identity, QStringList &warnings)
{
    DescriptorServer listener;
    QTcpSocket client;
    if (listener.listen(QHostAddress::LocalHost, 0)) {
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (client.waitForConnected(SelfCheckWaitMs) && listener.waitForNewConnection(SelfCheckWaitMs)) {
            QSslSocket server;
            if (server.setSocketDescriptor(listener.accepted)) {
                server.setSslConfiguration(pop3TlsConfiguration(identity));
                server.startServerEncryption();
                // The socket only starts server encryption and is aborted before any handshake. An
                // SslInternalError at this point means the library refused the certificate and key
                // while setting up the context.
                const bool refused = server.error() == QAbstractSocket::SslInternalError;
                server.abort();
                return refused ? QStringLiteral("the TLS library refuses the pair: %1").arg(server.errorString())
                               : QString();
            }
        }
    }
    // When the loopback check cannot be set up, the pair is accepted unchecked and the caller is
    // only warned.
    warnings.append(QStringLiteral("could not check that the private key belongs to the certificate"));
    return {};
}

void checkValidity(const QSslCertificate &certificate, const QString &path, QStringList &warnings)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An expired or not-yet-valid certificate only adds a warning, and the identity is still
    // returned.
    if (certificate.expiryDate() < now)
        warnings.append(QStringLiteral("the certificate in %1 expired on %2; mail clients will refuse it")
                            .arg(path, certificate.expiryDate().toString(Qt::ISODate)));
    else if (certificate.effectiveDate() > now)
        warnings.append(QStringLiteral("the certificate in %1 is valid only from %2")
                            .arg(path, certificate.effectiveDate().toString(Qt::ISODate)));
}

// The key is the one secret of TLS: on a shared machine only its owner may read it.
void checkPrivate(const QString &keyPath, QStringList &warnings)
{
    constexpr QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The check looks only at the group and other read bits. An owner-only file (mode 600) gives
    // no warning.
    if (QFile::permissions(keyPath) & Others)
        warnings.append(QStringLiteral("the private key file %1 can be read by other users: make it readable "
                                       "by its owner only (chmod 600)").arg(keyPath));
}

Pop3TlsIdentity load(const QString &certificatePath, const QString &keyPath, QStringList &warnings)
{
    // Checked before any file is read, so a missing TLS library is reported instead of a parse
    // failure.
    if (!QSslSocket::supportsSsl())
        throw TlsLoadError(QStringLiteral("no TLS library is available to Qt"));
    Pop3TlsIdentity identity;
    identity.certificateChain = QSslCertificate::fromData(readFile(certificatePath, QStringLiteral("certificate")));
    // The first certificate is the one whose dates are checked and which the key must fit; any
    // that follow are sent as the rest of the chain.
    if (identity.certificateChain.isEmpty() || identity.certificateChain.first().isNull())
        throw TlsLoadError(QStringLiteral("%1 holds no PEM certificate").arg(certificatePath));
    identity.privateKey = parsePrivateKey(readFile(keyPath, QStringLiteral("private key")), keyPath);
    checkPrivate(keyPath, warnings);
    checkValidity(identity.certificateChain.first(), certificatePath, warnings);
    if (const QString problem = contextProblem(identity, warnings); !problem.isEmpty())
        throw TlsLoadError(QStringLiteral("the private key in %1 does not belong to the certificate in %2 (%3)")
                               .arg(keyPath, certificatePath, problem));
    return identity;
}

} // namespace

Pop3TlsLoad loadPop3TlsIdentity(const QString &certificatePath, const QString &keyPath)
{
    Pop3TlsLoad result;
    // Only TlsLoadError is caught; exceptions of any other type propagate to the caller.
    try {
        result.identity = load(certificatePath, keyPath, result.warnings);
    } catch (const TlsLoadError &error) {
        result.error = QString::fromStdString(error.what());
    }
    return result;
}

QSslConfiguration pop3TlsConfiguration(const Pop3TlsIdentity &identity)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(identity.certificateChain);
    configuration.setPrivateKey(identity.privateKey);
    // In server mode VerifyNone means clients are not asked for certificates. Protocols older than
    // TLS 1.2 are refused.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace proxy
