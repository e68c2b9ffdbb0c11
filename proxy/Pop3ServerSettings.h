#pragma once

#include "proxy/MailBox.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QList>
#include <QtGlobal>

namespace proxy {

// The port the local POP3 server listens on unless a setting says otherwise. On Linux,
// ports below 1024 need privileges and a system POP3 server may hold 110, so the proxy
// takes 1110 there; a stored port still holds.
#ifdef Q_OS_LINUX
constexpr quint16 DefaultPop3Port = 1110;
#else
constexpr quint16 DefaultPop3Port = 110;
#endif

// The certificate (with any intermediate certificates after it) and private key the server
// offers STLS with. Null until both were loaded and found to belong together.
struct Pop3TlsIdentity {
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;

    bool isNull() const { return certificateChain.isEmpty() || privateKey.isNull(); }
};

// The limits of the local POP3 server. A connection takes a copy when it is accepted, so a
// change applies to the connections accepted after it.
struct Pop3ServerSettings {
    // RFC 1939 lets a server end a session that stays idle for at least ten minutes; the
    // session ends without committing its deletions. Also the longest the server waits for
    // a client that takes none of a reply.
    int idleTimeoutMs = 10 * 60 * 1000;
    // A command line, without its CR LF. The longest commands (USER, PASS) stay far below;
    // the limit keeps a client from filling memory with one endless line.
    int maxLineBytes = 512;
    // Connections served at once; one more is told so and closed.
    int maxConnections = 64;
    // How long a login waits for a mailbox held by another session or by the collector.
    int mailBoxLockWaitMs = TMailBox::LockTimeoutMs;
    // How long a client has for the TLS handshake after STLS.
    int tlsHandshakeTimeoutMs = 30 * 1000;
    // STLS is offered only with an identity.
    Pop3TlsIdentity tls;
    // With an identity: USER and PASS are refused until STLS has protected the connection.
    bool requireTls = false;
};

} // namespace proxy
