/*
 * Tests DovecotServer by talking to its ports over loopback. It checks that the POP3 port greets
 * with "+OK" and the IMAP port with "* OK" while the object lives, and that both ports stop
 * answering once it is destroyed. It also checks that leaving out the second option gives no IMAP
 * port, that two servers keep separate mailboxes, and that unknown users and malformed users make
 * it throw std::invalid_argument.
 */
#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/ServerSupport.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

using namespace testsupport;

namespace {

// The first line a server sends on connecting, or an empty text.
QByteArray greetingAt(quint16 port)
{
    // Connecting and each wait for more data are limited to 3 s, so a port with nothing listening
    // yields an empty result instead of hanging the test.
    QTcpSocket socket;
    socket.connectToHost(LoopbackHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    // A greeting can arrive in several TCP reads, so the loop waits until one whole line is
    // buffered.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(3000))
            return {};
    }
    return socket.readLine().trimmed();
}

TEST(DovecotServerTest, ServesPop3AndImapUntilDestroyed)
{
    quint16 pop3Port = 0;
    quint16 imapPort = 0;
    {
        // The trailing true is the only difference from the next test, which leaves it out and
        // gets imapPort() == 0; it is what gives this server an IMAP port.
        DovecotServer server({{{QStringLiteral("alice"), QStringLiteral("wonderland")}}, true});
        pop3Port = server.pop3Port();
        imapPort = server.imapPort();
        EXPECT_NE(pop3Port, imapPort);
        EXPECT_TRUE(greetingAt(pop3Port).startsWith("+OK")) << server.log().toStdString();
        EXPECT_TRUE(greetingAt(imapPort).startsWith("* OK")) << server.log().toStdString();
        EXPECT_TRUE(server.log().contains(QStringLiteral("starting up for pop3, imap"))) << server.log().toStdString();
    }
    // The ports were saved before the block closed, so these probes hit the destroyed server's
    // ports: a refused or silent connection gives an empty greeting.
    EXPECT_EQ(greetingAt(pop3Port), QByteArray());
    EXPECT_EQ(greetingAt(imapPort), QByteArray());
}

TEST(DovecotServerTest, WithoutImapHasNoImapPort)
{
    DovecotServer server({{{QStringLiteral("alice"), QStringLiteral("wonderland")}}});
    EXPECT_EQ(server.imapPort(), 0);
    EXPECT_TRUE(greetingAt(server.pop3Port()).startsWith("+OK"));
}

TEST(DovecotServerTest, TwoServersRunSideBySide)
{
    DovecotServer first({{{QStringLiteral("alice"), QStringLiteral("a")}}});
    DovecotServer second({{{QStringLiteral("alice"), QStringLiteral("b")}}});
    // Both objects use the same user name with different passwords, so the message counts below
    // prove that each server keeps its own mail store.
    EXPECT_NE(first.pop3Port(), second.pop3Port());
    first.addMessage(QStringLiteral("alice"), "Subject: first\r\n\r\n");
    EXPECT_EQ(first.messageCount(QStringLiteral("alice")), 1);
    EXPECT_EQ(second.messageCount(QStringLiteral("alice")), 0);
    EXPECT_TRUE(greetingAt(second.pop3Port()).startsWith("+OK"));
}

TEST(DovecotServerTest, MessagesOfAnUnknownUserAreRefused)
{
    DovecotServer server({{{QStringLiteral("alice"), QStringLiteral("wonderland")}}});
    EXPECT_THROW(server.addMessage(QStringLiteral("bob"), "x"), std::invalid_argument);
    EXPECT_THROW(server.messageCount(QStringLiteral("bob")), std::invalid_argument);
}

struct BadUserCase {
    const char *name;
    MailUser user;
};

void PrintTo(const BadUserCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each entry must make the DovecotServer constructor throw std::invalid_argument; the name also
// becomes the test's suffix through the generator below.
const BadUserCase badUserCases[] = {
    {"ColonInName", {QStringLiteral("a:b"), QStringLiteral("x")}},
    {"SlashInName", {QStringLiteral("../etc"), QStringLiteral("x")}},
    {"EmptyName", {QString(), QStringLiteral("x")}},
    {"LineBreakInPassword", {QStringLiteral("alice"), QStringLiteral("x\nroot:{PLAIN}y")}},
};

class DovecotBadUserTest : public ::testing::TestWithParam<BadUserCase> {};

TEST_P(DovecotBadUserTest, IsRefusedBeforeStarting)
{
    EXPECT_THROW(DovecotServer({{GetParam().user}}), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Cases, DovecotBadUserTest, ::testing::ValuesIn(badUserCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
