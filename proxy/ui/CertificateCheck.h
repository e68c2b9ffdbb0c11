#pragma once

#include "platform/net/Security.h"
#include "platform/net/TlsCertificate.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace proxy {

// What connecting to an entry's server up to its TLS handshake showed.
struct CertificateCheck {
    enum class Outcome {
        Trusted,     // the handshake passed: the system's authorities or the pin accept it
        Untrusted,   // the certificate was refused; `certificate` says what it is
        NoTls,       // the connection stays plain text (security none, or auto without STLS)
        Failed,      // no connection, or TLS failed for another reason than the certificate
    };
    Outcome outcome = Outcome::Failed;
    QString reason;  // why it was refused or failed
    std::optional<net::CertificateInfo> certificate;
};

// Connects to host:port as the entry's security says (implicit TLS, or CAPA and STLS), up to
// the handshake and no further: nothing is logged in. Blocks for up to timeoutMs per step,
// so it runs on a worker thread, never the GUI thread; stopRequested (when given) ends any
// wait, the name's lookup among them, within about a second as Failed. Whatever goes wrong
// on the way, out of memory too, is a Failed check that says why.
CertificateCheck checkCertificate(const QString &host, int port, net::Security security,
                                  const std::optional<QByteArray> &pinnedSha256, int timeoutMs,
                                  const std::function<bool()> &stopRequested = {});

} // namespace proxy
