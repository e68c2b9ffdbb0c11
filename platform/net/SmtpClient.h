#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/SmtpError.h"
#include "platform/net/SmtpReplies.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace net {

// A blocking SMTP client (RFC 5321) for handing mail to a server: greeting, EHLO (HELO when
// the server does not know EHLO), MAIL FROM, RCPT TO, DATA, QUIT. Every command reads its
// whole reply, multi-line ones included, and throws SmtpError when the reply is not the one
// the command needs, breaks the protocol or the connection fails. After a refusal the
// connection stays usable; after a reply that breaks the protocol or goes beyond its caps it
// is closed, since replies and commands no longer pair up.
//
// Security layers and logins are not spoken yet; they would come as a TLS transport and
// commands after hello(), whose reply names the extensions the server offers. Used from one
// thread at a time, the one that connected.
class SmtpClient {
public:
    explicit SmtpClient(const ConnectionSettings &settings = {});
    // For another transport (TLS, a test double).
    explicit SmtpClient(std::unique_ptr<LineTransport> transport);
    ~SmtpClient();

    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Closes any previous connection, connects and reads the greeting, which must be 220.
    void connectToServer(const QString &host, quint16 port);
    // EHLO with the client's domain; HELO when the server refuses EHLO with a 5yz reply.
    void hello(QByteArrayView domain);
    // MAIL FROM:<address>, RCPT TO:<address>: one recipient per call, each refused or
    // accepted on its own.
    void mailFrom(QByteArrayView address);
    void rcptTo(QByteArrayView address);
    // DATA, the message (smtpDataLines: line ends made CR LF, dot-stuffed), the "." line.
    void data(QByteArrayView message);
    // QUIT, then closes, also when the server refuses it.
    void quit();
    // Closes without QUIT.
    void disconnect();
    bool isConnected() const;

    // The last reply read, positive or not; code 0 when none arrived whole.
    const SmtpReply &lastReply() const { return m_lastReply; }

private:
    enum class Expect { Greeting, Positive, StartMailInput };

    void command(QByteArrayView line, Expect expect);
    void readReply(QByteArrayView commandLine, Expect expect);
    void send(QByteArrayView line);

    std::unique_ptr<LineTransport> m_transport;
    SmtpReply m_lastReply;
};

} // namespace net
