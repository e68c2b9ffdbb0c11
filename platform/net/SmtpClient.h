#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/Sasl.h"
#include "platform/net/Security.h"
#include "platform/net/SmtpExtensions.h"
#include "platform/net/SmtpError.h"
#include "platform/net/SmtpReplies.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace net {

// A blocking SMTP client (RFC 5321) for handing mail to a server: greeting, EHLO (HELO when
// the server does not know EHLO), STARTTLS (RFC 3207) or implicit TLS, AUTH (RFC 4954),
// MAIL FROM, RCPT TO, DATA, RSET, QUIT. Every command reads its
// whole reply, multi-line ones included, and throws SmtpError when the reply is not the one
// the command needs, breaks the protocol or the connection fails. After a refusal the
// connection stays usable; after a reply that breaks the protocol or goes beyond its caps it
// is closed, since replies and commands no longer pair up.
// Used from one thread at a time, the one that connected.
class SmtpClient {
public:
    // security: Auto is TLS on port 465, otherwise STARTTLS when the EHLO reply offers it.
    explicit SmtpClient(const ConnectionSettings &settings = {}, Security security = Security::None);
    // For another transport (a test double).
    explicit SmtpClient(std::unique_ptr<LineTransport> transport, Security security = Security::None);
    ~SmtpClient();

    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Closes any previous connection, connects (with the TLS handshake first for implicit
    // TLS) and reads the greeting, which must be 220. No greeting within the greeting
    // time-out is TimedOut; without implicit TLS its text says that the server may want TLS
    // from the first byte on that port.
    void connectToServer(const QString &host, quint16 port);
    // EHLO with the client's domain; HELO when the server refuses EHLO with a 5yz reply.
    // Then, as the security says, STARTTLS, the handshake and EHLO again. A security the
    // server cannot give (no STARTTLS where it is required, a refused certificate, a failed
    // handshake) fails with kind TlsFailed and closes the connection; never plain text after
    // a TLS failure.
    void hello(QByteArrayView domain);
    // The extensions of the last EHLO reply; none after HELO.
    const SmtpExtensions &extensions() const { return m_extensions; }
    bool isEncrypted() const;
    // AUTH PLAIN when the server offers it, else AUTH LOGIN; kind Refused without either.
    void passwordLogin(const QString &user, const QString &password);
    // A SASL login: the initial response on the AUTH line when the line stays within 512
    // bytes (RFC 5321 4.5.3.1.4), otherwise after the first "334". Anything but 235 fails;
    // the error text names AUTH (and, for XOAUTH2, the status of the server's error), never
    // the password or token. Over a connection without TLS nothing is sent unless the
    // security is None (requireProtectedLogin).
    void authenticate(SaslLogin login);
    // Fails with kind TlsFailed and closes the connection when a login would go out in plain
    // text that the user did not choose (security other than None without TLS); for a caller
    // to ask before it fetches a token for the login.
    void requireProtectedLogin();
    // MAIL FROM:<address>, RCPT TO:<address>: one recipient per call, each refused or
    // accepted on its own. A MAIL FROM while the last transaction is still open (a recipient
    // or DATA refused, nothing sent after it) resets that one first (RSET), so that every
    // message is a transaction of its own.
    void mailFrom(QByteArrayView address);
    void rcptTo(QByteArrayView address);
    // DATA, the message (smtpDataLines: line ends made CR LF, dot-stuffed), the "." line,
    // which ends the transaction.
    void data(QByteArrayView message);
    // RSET: the transaction under way is dropped.
    void rset();
    // QUIT, then closes, also when the server refuses it.
    void quit();
    // Closes without QUIT.
    void disconnect();
    bool isConnected() const;

    // The last reply read, positive or not; code 0 when none arrived whole.
    const SmtpReply &lastReply() const { return m_lastReply; }

private:
    enum class Expect { ServiceReady, Positive, StartMailInput, Authenticated };

    void ehloOrHelo(QByteArrayView domain);
    void startTls(QByteArrayView domain);
    void command(QByteArrayView line, Expect expect);
    void readReply(QByteArrayView commandLine, Expect expect);
    void readWholeReply();
    void check(QByteArrayView commandLine, Expect expect);
    void send(QByteArrayView line);

    std::unique_ptr<LineTransport> m_transport;
    Security m_security;
    SecurityPlan m_plan = SecurityPlan::Plain;
    QString m_peer;  // "host:port", for error texts
    SmtpReply m_lastReply;
    SmtpExtensions m_extensions;
    bool m_transactionOpen = false;  // MAIL FROM accepted, and no "." or RSET since
};

} // namespace net
