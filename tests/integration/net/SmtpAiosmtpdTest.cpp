/*
 * Drives the SMTP client and the desktop mail sender against a local aiosmtpd server and checks
 * both the replies each command gets and what the server finally stored. The server is set up with
 * one address it refuses and, in the last test, with one login. Each test runs a whole session in
 * order (connect or Login, MAIL FROM, RCPT TO, DATA, QUIT) and only then reads the server's
 * messages, log and AUTH attempts. This lets each test confirm both what the client was told and
 * what actually went over the wire.
 */
#include "platform/net/TSMTPSend.h"

#include "desktop/mail/SmtpOutgoingMail.h"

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

    // Covers each case the DATA encoding must handle: a lone dot, which SMTP would take as the end
    // of the data unless stuffed; lines already starting with one or two dots; a bare LF; a bare
    // CR after UTF-8 bytes; and a last line with no end at all.
    const QByteArray message = "From: Mail Delivery Subsystem <MAILER-DAEMON@pop.example.org>\r\n"
                               "To: a@example.net, b@example.net\r\n"
                               "Subject: Returned mail: User unknown\r\n"
                               "\r\n"
                               ".\r\n"
                               "..two dots\r\n"
                               ".leading dot\n"
                               "Gr\xC3\xBC\xC3\x9F" "e\r"
                               "last line without its end";
    // The dot lines arrive unchanged, so the client stuffs them and the server unstuffs them. The
    // bare LF and bare CR become CRLF, and the unterminated last line gets a CRLF added.
    const QByteArray expected = "From: Mail Delivery Subsystem <MAILER-DAEMON@pop.example.org>\r\n"
                                "To: a@example.net, b@example.net\r\n"
                                "Subject: Returned mail: User unknown\r\n"
                                "\r\n"
                                ".\r\n"
                                "..two dots\r\n"
                                ".leading dot\r\n"
                                "Gr\xC3\xBC\xC3\x9F" "e\r\n"
                                "last line without its end\r\n";

    // Login both connects and greets the server, and 250 is the reply to that greeting. On failure
    // the server log is printed next to the client's reason.
    ASSERT_TRUE(smtp.Login()) << qPrintable(smtp.ResultString()) << "\n" << qPrintable(server.log());
    EXPECT_EQ(smtp.ResultCode(), 250);
    EXPECT_GT(smtp.FullResult().size(), 1) << "aiosmtpd answers EHLO with its extensions";
    EXPECT_TRUE(smtp.MailFrom(QStringLiteral("MAILER-DAEMON@pop.example.org"))) << qPrintable(smtp.ResultString());
    EXPECT_TRUE(smtp.MailTo(QStringLiteral("a@example.net"))) << qPrintable(smtp.ResultString());
    // A refused recipient only makes MailTo return false. The transaction stays open, so the next
    // recipient and DATA still succeed.
    EXPECT_FALSE(smtp.MailTo(QStringLiteral("gone@example.net")));
    EXPECT_EQ(smtp.ResultCode(), 550);
    EXPECT_EQ(smtp.ResultString(), QStringLiteral("550 5.1.1 <gone@example.net>: user unknown"));
    EXPECT_TRUE(smtp.MailTo(QStringLiteral("b@example.net"))) << qPrintable(smtp.ResultString());
    EXPECT_TRUE(smtp.MailData(message)) << qPrintable(smtp.ResultString());
    // The queue number is the server's count of messages accepted so far; this is the first.
    EXPECT_EQ(smtp.ResultString(), QStringLiteral("250 OK queued as 1"));
    EXPECT_TRUE(smtp.Logout()) << qPrintable(smtp.ResultString());
    EXPECT_EQ(smtp.ResultCode(), 221);

    const QList<SmtpServer::Message> received = server.messages();
    ASSERT_EQ(received.size(), 1) << qPrintable(server.log());
    EXPECT_EQ(received[0].sender, QStringLiteral("MAILER-DAEMON@pop.example.org"));
    // The refused address is absent and the accepted ones keep the order they were given in.
    EXPECT_EQ(received[0].recipients, QStringList({QStringLiteral("a@example.net"), QStringLiteral("b@example.net")}));
    EXPECT_EQ(received[0].content, expected);
}

// The desktop's mail sender: one refused recipient leaves no transaction open, so the
// messages after it arrive, each with its own result.
TEST(SmtpOutgoingMailTest, ARefusedRecipientIsFollowedByTwoMessagesThatArrive)
{
    SmtpServer server({{QStringLiteral("gone@example.net")}});
    desktop::SmtpServer account;
    account.host = server.host();
    account.port = server.port();
    desktop::SmtpOutgoingMail mail(10000);
    desktop::MailReply reply;
    // An empty second argument and no security setting on the account; connect returns null and
    // fills reply on failure.
    const std::unique_ptr<desktop::OutgoingConnection> connection = mail.connect(account, {}, reply);
    ASSERT_TRUE(connection) << qPrintable(reply.text) << "\n" << qPrintable(server.log());
    // Plain text was not asked for, so this connection counts as left unencrypted; compare the
    // test below, where choosing "none" makes it false.
    EXPECT_TRUE(connection->leftUnencrypted()) << "aiosmtpd offers no STARTTLS here";

    const QString sender = QStringLiteral("MAILER-DAEMON@pop.example.org");
    QStringList results;
    for (const QString &recipient : {QStringLiteral("gone@example.net"), QStringLiteral("a@example.net"),
                                     QStringLiteral("b@example.net")}) {
        const desktop::MailReply sent =
            connection->send(sender, {recipient}, QStringLiteral("Subject: to %1\r\n\r\nbody\r\n").arg(recipient));
        results.append(QStringLiteral("%1 %2").arg(sent.ok ? QStringLiteral("sent") : QStringLiteral("refused"), sent.text));
    }
    connection->quit();
    EXPECT_EQ(results, (QStringList{"refused 550 5.1.1 <gone@example.net>: user unknown", "sent 250 OK queued as 1",
                                    "sent 250 OK queued as 2"}));
    const QList<SmtpServer::Message> received = server.messages();
    ASSERT_EQ(received.size(), 2) << qPrintable(server.log());
    EXPECT_EQ(received[0].recipients, QStringList{QStringLiteral("a@example.net")});
    EXPECT_EQ(received[1].recipients, QStringList{QStringLiteral("b@example.net")});
    EXPECT_TRUE(received[1].content.startsWith("Subject: to b@example.net\r\n"));
}

// A server that offers AUTH without STARTTLS (as one does when a man in the middle struck
// STARTTLS from its reply): under "auto" the password is never sent and the connection
// fails saying why; only "none" sends it.
TEST(SmtpOutgoingMailTest, AuthWithoutStartTlsIsSentOnlyWhenTheUserChoseNoEncryption)
{
    SmtpServer::Options options;
    options.logins = {{QStringLiteral("alice"), QStringLiteral("open sesame")}};
    SmtpServer server(options);
    desktop::SmtpServer account;
    account.host = server.host();
    account.port = server.port();
    account.login = QStringLiteral("alice");
    account.password = QStringLiteral("open sesame");
    desktop::SmtpOutgoingMail mail(10000);

    desktop::MailReply reply;
    // With no security set, the server offers AUTH but no STARTTLS, so connect refuses before
    // AUTH. The reply names the host and port and says which setting would allow it.
    EXPECT_FALSE(mail.connect(account, {}, reply));
    EXPECT_EQ(reply.text, QStringLiteral("127.0.0.1:%1 offers no STARTTLS: the login is not sent over a connection "
                                         "that is not encrypted (only with the SMTP security \"none\")")
                              .arg(server.port()));
    EXPECT_FALSE(reply.text.contains(account.password));
    // An empty list proves that no AUTH command reached the server at all, not merely that it
    // failed.
    EXPECT_EQ(server.authAttempts(), QStringList());

    account.security = QStringLiteral("none");
    const std::unique_ptr<desktop::OutgoingConnection> connection = mail.connect(account, {}, reply);
    ASSERT_TRUE(connection) << qPrintable(reply.text) << "\n" << qPrintable(server.log());
    // False because plain text was chosen on purpose, not because the server left it so.
    EXPECT_FALSE(connection->leftUnencrypted()) << "the user chose plain text";
    EXPECT_TRUE(connection->send(QStringLiteral("alice@example.org"), {QStringLiteral("alice@example.org")},
                                 QStringLiteral("Subject: copy\r\n\r\n"))
                    .ok);
    connection->quit();
    // PLAIN is the only mechanism tried; the stored message records the login it was sent under.
    EXPECT_EQ(server.authAttempts(), QStringList{QStringLiteral("PLAIN")});
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(server.messages().first().login, QStringLiteral("alice"));
}

} // namespace
