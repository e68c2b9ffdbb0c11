#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/Security.h"
#include "platform/net/TlsCertificate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace net {

class SmtpClient;

// The SMTP client the desktop's runs use to hand mail to an account's SMTP server: log in
// (greeting, EHLO or HELO, TLS, AUTH), the envelope sender, each recipient, the message, log
// out.
//
// No operation throws. Each returns true when the server's reply is the one the step needs
// (220 to the greeting, 354 to DATA, 2yz otherwise); on every failure it returns false.
// After every operation ResultCode, ResultString and FullResult tell what the server
// answered, or why no answer came (unreachable host, time-out, broken connection, stop, a
// reply that breaks the protocol).
//
// One thread uses it at a time, the one that calls Login. The stop request is the only part
// another thread reaches.
class TSMTPSend {
public:
    // Asked while an operation waits for the server: once it answers true, the wait ends
    // within about a second and the operation fails. Connecting is not cut short: it ends by
    // Timeout. Must be safe to call while another thread sets what it reads (an atomic flag).
    using StopRequest = std::function<bool()>;

    TSMTPSend();
    ~TSMTPSend();

    TSMTPSend(const TSMTPSend &) = delete;
    TSMTPSend &operator=(const TSMTPSend &) = delete;

    // Settings, filled before Login.
    QString TargetHost = QStringLiteral("localhost");
    int TargetPort = 25;
    // Milliseconds: how long connecting, and every wait for the server's next bytes, may take.
    int Timeout = 300000;
    // Milliseconds: how long the greeting may take, and one answer in all (however steadily
    // its bytes come); a passed deadline fails the step and closes the connection.
    int GreetingTimeout = ConnectionSettings::DefaultGreetingTimeoutMsecs;
    int AnswerDeadline = ConnectionSettings::DefaultAnswerDeadlineMsecs;
    // The name this computer gives in EHLO and HELO; empty: its host name.
    QString SystemName;
    // auto (TLS on 465, else STARTTLS when offered), none, starttls (required) or tls.
    net::Security SecurityMode = net::Security::Auto;
    // The pinned certificate's SHA-256 fingerprint in hex (colons, blanks, case ignored);
    // empty: the certificate must verify against the system's authorities and the host.
    QString Fingerprint;
    // A login, sent when UserName is not empty and the server offers AUTH: XOAUTH2 with the
    // token AccessToken gives, when it is set (a getter that throws fails Login with its
    // text); otherwise AUTH PLAIN (or LOGIN) with Password. Over a connection left without
    // TLS it is sent only with SecurityMode none; otherwise Login fails and says why.
    QString UserName;
    QString Password;
    std::function<QByteArray()> AccessToken;
    void setStopRequest(StopRequest stopRequested) { m_stopRequested = std::move(stopRequested); }

    // Closes any previous connection, connects, reads the greeting and says EHLO, or HELO when
    // the server refuses EHLO with a 5yz reply; then TLS and the login as the settings say.
    // A TLS failure's ResultString names the host and the reason.
    bool Login();
    // Addresses go between "<" and ">" as given (UTF-8); one containing a line break is never
    // sent.
    bool MailFrom(const QString &address);
    // One recipient; call once per recipient, each is accepted or refused on its own.
    bool MailTo(const QString &address);
    // (MailFrom after a message that was not sent, a recipient or DATA refused, first drops
    // that transaction with RSET: each message's result is its own.)
    // DATA with the message's bytes: every line end made CR LF, a line beginning with "."
    // sent with one more ".", then the "." line.
    bool MailData(const QByteArray &message);
    // QUIT, then closes the connection, also when QUIT fails.
    bool Logout();

    // The code of the last reply; 0 when the last operation got none.
    int ResultCode() const { return m_resultCode; }
    // The last reply's last line (peerText), or why the last operation failed without a reply.
    const QString &ResultString() const { return m_resultString; }
    // Every line of the last reply as received (a multi-line reply whole).
    const QList<QByteArray> &FullResult() const { return m_fullResult; }
    // Whether the connection is protected by TLS. A caller logs a session of SecurityMode
    // auto that stayed without it, as for POP3.
    bool Encrypted() const;
    // The certificate the last failed Login refused, for a window that offers to trust it.
    const std::optional<CertificateInfo> &LastCertificate() const { return m_lastCertificate; }

private:
    template <class Step> bool exchange(Step step);
    SmtpClient &client();
    QByteArray helloDomain() const;
    bool fail(const QString &reason);
    void logIn();

    StopRequest m_stopRequested;
    std::unique_ptr<SmtpClient> m_client;
    int m_resultCode = 0;
    QString m_resultString;
    QList<QByteArray> m_fullResult;
    std::optional<CertificateInfo> m_lastCertificate;
};

} // namespace net
