#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/TlsCertificate.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace desktop {

// What a step of sending mail came to: whether the server accepted it, and its reply (or
// why nothing reached a server) for the log.
struct MailReply {
    MailReply() = default;
    MailReply(bool accepted, QString replyText, std::optional<net::CertificateInfo> refused = std::nullopt)
        : ok(accepted), text(std::move(replyText)), certificate(std::move(refused))
    {
    }

    bool ok = false;
    QString text;
    // The server's certificate when the connection failed because it is not trusted.
    std::optional<net::CertificateInfo> certificate;
};

// An SMTP server and how to reach it.
struct SmtpServer {
    QString host;
    int port = 25;
    QString security = QStringLiteral("auto"); // as stored: "auto", "none", "starttls", "tls"
    QString fingerprint;                        // the pinned certificate's SHA-256 hex; empty: none
    // Sent when the server offers AUTH: the login with the password, or XOAUTH2 with the token
    // accessToken gives when it is set (it throws std::runtime_error saying why it has none).
    QString login;
    QString password;
    std::function<QByteArray()> accessToken;
    // Where the record of servers that gave TLS is (platform/tlsmemory): with "auto" on a
    // port without implicit TLS, a server that gave STARTTLS before must give it again, or
    // nothing of the login is sent. Empty: no record is kept.
    QString dataFolder;
    // How long the greeting may take, and one answer in all (misc.ini [network]).
    int greetingTimeoutMs = net::ConnectionSettings::DefaultGreetingTimeoutMsecs;
    int answerDeadlineMs = net::ConnectionSettings::DefaultAnswerDeadlineMsecs;
};

// One SMTP connection that has greeted.
class OutgoingConnection {
public:
    virtual ~OutgoingConnection() = default;
    // The envelope sender, every recipient, then the text (lines ended by CR LF) as the
    // data. ok only when the server accepted the data.
    virtual MailReply send(const QString &sender, const QStringList &recipients, const QString &text) = 0;
    // Ends the conversation (QUIT) and closes the connection.
    virtual void quit() = 0;
    // Whether the connection stayed in plain text because the server offers no STARTTLS
    // under the security "auto" (no login was sent then): a run logs it, as for POP3. False
    // where the user chose plain text ("none").
    virtual bool leftUnencrypted() const { return false; }
};

// How the desktop's runs send mail: the program gives them its SMTP client, the tests a
// fake. Used on the run's thread.
class OutgoingMail {
public:
    // Asked while a step waits for the server; once it answers true the step fails within
    // about a second.
    using StopRequest = std::function<bool()>;

    virtual ~OutgoingMail() = default;
    // Connects to the SMTP server, reads its greeting, sets up TLS and logs in as `server`
    // says. None when that fails; `reply` then says why.
    virtual std::unique_ptr<OutgoingConnection> connect(const SmtpServer &server, const StopRequest &stop,
                                                        MailReply &reply) = 0;
};

// What the fake delivery failure for a removed message is made from.
struct DeliveryFailure {
    QString senderAddress; // the bare address the failure goes to
    QDateTime date;        // the removed message's date; invalid when it had none
    QString accountHost;
    QString accountLogin;
    QString messageText;   // the whole removed message as fetched, lines joined with CR LF
};

// The text of the fake delivery failure (the complaint templates' error message, filled in).
using DeliveryFailureText = std::function<QString(const DeliveryFailure &failure)>;

// Starts the identity's mail client from its `mailclient` setting; a failure is the
// starter's to show. Called on the run's thread once the run has ended.
class MailClientStarter {
public:
    virtual ~MailClientStarter() = default;
    virtual void startMailClient(const QString &mailClient) = 0;
};

} // namespace desktop
