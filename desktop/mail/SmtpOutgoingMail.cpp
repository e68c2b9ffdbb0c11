/*
 * Opens SMTP connections for the runs and sends messages over them. connect checks the stored
 * server settings, sets up a net::TSMTPSend client, reads the record of hosts that gave STARTTLS
 * before, logs in, and on success wraps the client in an SmtpConnection; on failure it leaves the
 * reason in reply and returns null. The connection then takes send for each message and quit at
 * the end. deliveryFailureFromTemplate builds the text for each removed message from the error
 * template.
 */
#include "desktop/mail/SmtpOutgoingMail.h"

#include "desktop/complaints/ErrorTemplate.h"
#include "platform/net/TSMTPSend.h"
#include "platform/tlsmemory/TlsMemory.h"

namespace desktop {

namespace {

class SmtpConnection final : public OutgoingConnection {
public:
    explicit SmtpConnection(std::unique_ptr<net::TSMTPSend> client) : m_client(std::move(client)) {}

    MailReply send(const QString &sender, const QStringList &recipients, const QString &text) override
    {
        // A message that is refused leaves its transaction for the next MailFrom to reset.
        if (!m_client->MailFrom(sender))
            return refused();
        // Every recipient must be accepted: the first refused RCPT ends the message without DATA.
        for (const QString &recipient : recipients) {
            if (!m_client->MailTo(recipient))
                return refused();
        }
        if (!m_client->MailData(text.toUtf8()))
            return refused();
        // The reply carries the server's answer to DATA.
        return {true, m_client->ResultString()};
    }

    void quit() override { m_client->Logout(); }

    bool leftUnencrypted() const override
    {
        // Only automatic security counts here: a session left without TLS under auto is reported
        // as unencrypted.
        return m_client->SecurityMode == net::Security::Auto && !m_client->Encrypted();
    }

private:
    MailReply refused() const { return {false, m_client->ResultString()}; }

    std::unique_ptr<net::TSMTPSend> m_client;
};

// Whether the record of TLS servers applies: automatic security on a port where STARTTLS is
// what protects the login.
bool remembersTls(const SmtpServer &server, net::Security security)
{
    // Without a data folder there is nowhere to read or keep the record, and a plan other than
    // StartTlsIfOffered is left to the mode itself.
    return security == net::Security::Auto && !server.dataFolder.isEmpty()
        && net::effectiveSecurity(security, quint16(server.port), net::MailProtocol::Smtp)
               == net::SecurityPlan::StartTlsIfOffered;
}

} // namespace

std::unique_ptr<OutgoingConnection> SmtpOutgoingMail::connect(const SmtpServer &server, const StopRequest &stop,
                                                              MailReply &reply)
{
    // A blank host fails at once, before any client is made.
    if (server.host.trimmed().isEmpty()) {
        reply = {false, QStringLiteral("the account has no SMTP server")};
        return nullptr;
    }
    const std::optional<net::Security> security = net::parseSecurity(server.security);
    // parseSecurity gives no value for a text outside the four modes, which fails the connection
    // with that text quoted.
    if (!security) {
        reply = {false, QStringLiteral("the stored SMTP security \"%1\" is none of auto, none, starttls, tls")
                            .arg(server.security)};
        return nullptr;
    }
    auto client = std::make_unique<net::TSMTPSend>();
    client->TargetHost = server.host.trimmed();
    client->TargetPort = server.port;
    client->Timeout = m_timeoutMs;
    client->GreetingTimeout = server.greetingTimeoutMs;
    client->AnswerDeadline = server.answerDeadlineMs;
    client->SecurityMode = *security;
    client->Fingerprint = server.fingerprint;
    client->UserName = server.login;
    client->Password = server.password;
    client->AccessToken = server.accessToken;
    client->setStopRequest(stop);
    // Host and port are kept for the TLS record calls before and after the login.
    const QString host = client->TargetHost;
    const quint16 port = quint16(server.port);
    const bool remembering = remembersTls(server, *security);
    bool tlsSeen = false;
    if (remembering) {
        try {
            // An error reading the record fails the connection with the exception's text instead
            // of carrying on as if TLS was never seen.
            tlsSeen = tlsmemory::seen(server.dataFolder, host, port);
        } catch (const std::exception &error) {
            reply = {false, QString::fromUtf8(error.what())};
            return nullptr;
        }
    }
    // A server that gave STARTTLS must give it again: the client then refuses before AUTH.
    if (tlsSeen)
        client->SecurityMode = net::Security::StartTls;
    if (!client->Login()) {
        QString text = client->ResultString();
        // Only a login forced to StartTls by the record and refused for lacking STARTTLS gets the
        // downgrade text, built with tlsmemory::desktopReset's result.
        if (tlsSeen && text.contains(QLatin1String("offers no STARTTLS")))
            text = tlsmemory::downgradeRefusal(host, port, tlsmemory::desktopReset(host, port));
        // The failure reply also carries the last certificate the client saw.
        reply = {false, text, client->LastCertificate()};
        return nullptr;
    }
    // Only a first encrypted login under a remembered plan is written; a host already recorded is
    // not written again.
    if (remembering && !tlsSeen && client->Encrypted()) {
        try {
            tlsmemory::remember(server.dataFolder, host, port);
        } catch (const std::exception &) {
            // not remembered this time: the next connection tries again
        }
    }
    // Success hands the client to the connection, so it is logged out only through quit.
    reply = {true, client->ResultString()};
    return std::make_unique<SmtpConnection>(std::move(client));
}

DeliveryFailureText deliveryFailureFromTemplate(const QString &errorTemplate)
{
    // The template is captured by value, so the returned function stays usable after the caller's
    // string is gone; each call fills host, login, sender, date and text afresh.
    return [errorTemplate](const DeliveryFailure &failure) {
        complaints::ErrorMessageValues values;
        values.host = failure.accountHost;
        values.login = failure.accountLogin;
        values.sender = failure.senderAddress;
        values.dateText = complaints::dateText(failure.date);
        values.messageText = failure.messageText;
        return complaints::fillErrorTemplate(errorTemplate, values);
    };
}

} // namespace desktop
