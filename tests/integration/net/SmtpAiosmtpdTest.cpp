#include "platform/net/TSMTPSend.h"

#include "integration/support/QtPrinters.h"
#include "integration/support/SmtpServer.h"

#include <gtest/gtest.h>

using net::TSMTPSend;
using testsupport::SmtpServer;

namespace {


// A message whose lines begin with dots and whose line ends are mixed arrives as it was
// meant, byte for byte, for each recipient the server accepted.
TEST(SmtpAiosmtpdTest, MessageArrivesByteForByteForTheAcceptedRecipients)
{
    SmtpServer server({{QStringLiteral("gone@example.net")}});
    TSMTPSend smtp;
    smtp.TargetHost = server.host();
    smtp.TargetPort = server.port();
    smtp.Timeout = 10000;

    const QByteArray message = "From: Mail Delivery Subsystem <MAILER-DAEMON@pop.example.org>\r\n"
                               "To: a@example.net, b@example.net\r\n"
                               "Subject: Returned mail: User unknown\r\n"
                               "\r\n"
                               ".\r\n"
                               "..two dots\r\n"
                               ".leading dot\n"
                               "Gr\xC3\xBC\xC3\x9F" "e\r"
                               "last line without its end";
    const QByteArray expected = "From: Mail Delivery Subsystem <MAILER-DAEMON@pop.example.org>\r\n"
                                "To: a@example.net, b@example.net\r\n"
                                "Subject: Returned mail: User unknown\r\n"
                                "\r\n"
                                ".\r\n"
                                "..two dots\r\n"
                                ".leading dot\r\n"
                                "Gr\xC3\xBC\xC3\x9F" "e\r\n"
                                "last line without its end\r\n";

    ASSERT_TRUE(smtp.Login()) << qPrintable(smtp.ResultString()) << "\n" << qPrintable(server.log());
    EXPECT_EQ(smtp.ResultCode(), 250);
    EXPECT_GT(smtp.FullResult().size(), 1) << "aiosmtpd answers EHLO with its extensions";
    EXPECT_TRUE(smtp.MailFrom(QStringLiteral("MAILER-DAEMON@pop.example.org"))) << qPrintable(smtp.ResultString());
    EXPECT_TRUE(smtp.MailTo(QStringLiteral("a@example.net"))) << qPrintable(smtp.ResultString());
    EXPECT_FALSE(smtp.MailTo(QStringLiteral("gone@example.net")));
    EXPECT_EQ(smtp.ResultCode(), 550);
    EXPECT_EQ(smtp.ResultString(), QStringLiteral("550 5.1.1 <gone@example.net>: user unknown"));
    EXPECT_TRUE(smtp.MailTo(QStringLiteral("b@example.net"))) << qPrintable(smtp.ResultString());
    EXPECT_TRUE(smtp.MailData(message)) << qPrintable(smtp.ResultString());
    EXPECT_EQ(smtp.ResultString(), QStringLiteral("250 OK queued as 1"));
    EXPECT_TRUE(smtp.Logout()) << qPrintable(smtp.ResultString());
    EXPECT_EQ(smtp.ResultCode(), 221);

    const QList<SmtpServer::Message> received = server.messages();
    ASSERT_EQ(received.size(), 1) << qPrintable(server.log());
    EXPECT_EQ(received[0].sender, QStringLiteral("MAILER-DAEMON@pop.example.org"));
    EXPECT_EQ(received[0].recipients, QStringList({QStringLiteral("a@example.net"), QStringLiteral("b@example.net")}));
    EXPECT_EQ(received[0].content, expected);
}

} // namespace
