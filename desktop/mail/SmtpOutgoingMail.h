#pragma once

#include "desktop/mail/OutgoingMail.h"

namespace desktop {

// The runs' mail sent through the SMTP client (net::TSMTPSend), with the server's security
// and login.
class SmtpOutgoingMail final : public OutgoingMail {
public:
    // How long each wait for the SMTP server's answer may take.
    explicit SmtpOutgoingMail(int timeoutMs = DefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}

    std::unique_ptr<OutgoingConnection> connect(const SmtpServer &server, const StopRequest &stop,
                                                MailReply &reply) override;

    static constexpr int DefaultTimeoutMs = 60000;

private:
    int m_timeoutMs;
};

// The fake delivery failure's text from the error template (the text of "error.txt",
// complaints::loadErrorTemplate), filled for each removed message.
DeliveryFailureText deliveryFailureFromTemplate(const QString &errorTemplate);

} // namespace desktop
