/*
 * Probes a POP3 server up to its TLS handshake and turns the result into a CertificateCheck. A
 * Pop3Client is set up with the caller's security mode, pin, timeout and stop callback. It
 * connects and quits at once; its encryption state decides Trusted or NoTls. NetError kinds map to
 * Untrusted or Failed, and any other exception makes the whole check Failed.
 */
#include "proxy/ui/CertificateCheck.h"

#include "platform/net/Pop3Client.h"
#include "platform/os/CaughtException.h"

namespace proxy {

namespace {

constexpr int HighestTcpPort = 65535;

} // namespace

CertificateCheck checkCertificate(const QString &host, int port, net::Security security,
                                  const std::optional<QByteArray> &pinnedSha256, int timeoutMs,
                                  const std::function<bool()> &stopRequested)
{
    CertificateCheck check;
    // The port is checked before any network work; 0 or 70000 give Failed with that reason.
    if (port < 1 || port > HighestTcpPort) {
        check.reason = QStringLiteral("%1 is not a TCP port").arg(port);
        return check;
    }
    net::Pop3Settings settings;
    settings.security = security;
    // The one timeout applies both to connecting and to each read.
    settings.connection.connectTimeoutMsecs = timeoutMs;
    settings.connection.readTimeoutMsecs = timeoutMs;
    settings.connection.pinnedSha256 = pinnedSha256;
    settings.connection.stopRequested = stopRequested;
    try {
        net::Pop3Client client(settings);
        client.connectToServer(host, quint16(port));
        check.outcome = client.isEncrypted() ? CertificateCheck::Outcome::Trusted : CertificateCheck::Outcome::NoTls;
        // quit runs after the outcome is set: a NetError thrown by quit keeps Trusted or NoTls,
        // because the else branch below only overwrites other outcomes, while reason and
        // certificate are still filled in.
        client.quit();
    } catch (const net::NetError &e) {
        check.reason = e.text();
        check.certificate = e.certificate();
        // TLS failing without a certificate falls through to Failed; Untrusted always comes with a
        // certificate.
        if (e.kind() == net::NetError::Kind::TlsFailed && e.certificate())
            check.outcome = CertificateCheck::Outcome::Untrusted;
        else if (check.outcome != CertificateCheck::Outcome::Trusted && check.outcome != CertificateCheck::Outcome::NoTls)
            check.outcome = CertificateCheck::Outcome::Failed;
    } catch (...) {
        // Any other exception replaces the whole check, dropping an outcome set before it.
        check = {CertificateCheck::Outcome::Failed, os::caughtExceptionText(), std::nullopt};
    }
    return check;
}

} // namespace proxy
