#include "platform/net/Pop3Client.h"
#include "platform/net/Pop3Pipeline.h"
#include "platform/net/TSMTPSend.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"
#include "integration/support/TestCertificate.h"

#include <gtest/gtest.h>

#include <functional>

// Servers that answer too slowly, without end, or not at all: every answer ends within its
// bounds, and the session with it.

using namespace net;
using nettest::ScriptedServer;

namespace hostiletest {
namespace {

const QString User = QStringLiteral("bob");
const QString Password = QStringLiteral("pw");
const QList<QByteArray> LoggedIn = {"S: +OK POP3 ready", "C: USER bob", "S: +OK", "C: PASS pw", "S: +OK"};
const QString MayWantTls = QStringLiteral(
    "; the server may want TLS from the first byte on this port: choose the security \"tls\" (--security tls)");

// The idle time-out never ends a case: the bytes keep coming, or a shorter bound ends it first.
Pop3Settings shortBounds()
{
    Pop3Settings settings;
    settings.connection.readTimeoutMsecs = 5000;
    settings.connection.greetingTimeoutMsecs = 1000;
    settings.connection.answerDeadlineMsecs = 1000;
    return settings;
}

// Connects, logs in when the transcript does and runs the step (nettest::failureOf).
QString failureOf(Pop3Client &client, quint16 port, bool logsIn, const std::function<void(Pop3Client &)> &step)
{
    return nettest::failureOf(client, [&](Pop3Client &c) {
        c.connectToServer(QStringLiteral("127.0.0.1"), port);
        if (logsIn)
            c.login(User, Password);
        if (step)
            step(c);
    });
}

struct SlowCase {
    const char *name;
    QList<QByteArray> transcript;
    std::function<void(Pop3Client &)> step;  // none: the greeting is the answer
    QString expected;
};

void PrintTo(const SlowCase &c, std::ostream *out)
{
    *out << c.name;
}

const QString PastDeadline =
    QStringLiteral("DeadlinePassed: the server took longer than 1 s in all over one answer, connected 0");

const SlowCase slowCases[] = {
    {"StatusLine", LoggedIn + QList<QByteArray>{"C: STAT", "DRIP: +OK 1"}, [](Pop3Client &c) { c.stat(); },
     PastDeadline},
    {"KeptHeader", LoggedIn + QList<QByteArray>{"C: TOP 1 0", "S: +OK", "DRIP: X-Slow: a\r\n"},
     [](Pop3Client &c) { c.top(1, 0, DotStuffing::Remove); }, PastDeadline},
    {"MessageStreamedToASink", LoggedIn + QList<QByteArray>{"C: RETR 1", "S: +OK", "DRIP: body\r\n"},
     [](Pop3Client &c) { c.retr(1, DotStuffing::Keep, [](QByteArrayView) {}); }, PastDeadline},
    {"Greeting", {"DRIP: +OK"}, nullptr,
     QStringLiteral("TimedOut: the server sent no greeting within 1 s%1, connected 0").arg(MayWantTls)},
};

class SlowServerTest : public ::testing::TestWithParam<SlowCase> {};

// One byte after another, each well within the idle time-out: the answer's deadline ends it.
TEST_P(SlowServerTest, AnswerTricklingInEndsAtItsDeadline)
{
    const SlowCase &c = GetParam();
    ScriptedServer server(c.transcript);
    {
        Pop3Client client(shortBounds());
        EXPECT_EQ(failureOf(client, server.port(), bool(c.step), c.step), c.expected);
    }
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowServerTest, ::testing::ValuesIn(slowCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SlowServerTest, PipelinedAnswersEachHaveTheirOwnDeadline)
{
    // The first answer arrives whole, the second trickles in: the batch ends at the second.
    ScriptedServer server(LoggedIn + QList<QByteArray>{"C: DELE 1", "C: DELE 2", "S: +OK deleted", "DRIP: +OK"});
    Pop3Client client(shortBounds());
    ASSERT_EQ(failureOf(client, server.port(), true, {}), QStringLiteral("no error"));
    Pop3Pipeline pipeline(client, true);
    QList<QByteArray> answers;
    const Pop3PipelineResult result =
        pipeline.run({Pop3PipelineCommand::dele(1), Pop3PipelineCommand::dele(2)},
                     [&](const Pop3PipelineAnswer &answer) { answers.append(answer.statusLine); });
    EXPECT_EQ(answers, QList<QByteArray>{"+OK deleted"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), NetError::Kind::DeadlinePassed);
    EXPECT_EQ(result.answered, 1);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(server.finish(), QStringList());
}

// A header without end: reading stops at the header cap (1 MiB by default), the session
// ends, and the server could send little more than that before the client went.
TEST(EndlessAnswerTest, HeaderWithoutEndStopsAtTheCapAndEndsTheSession)
{
    const QString tooLarge = QStringLiteral("TooLarge: the server's answer is larger than its cap of %1 bytes, connected 0")
                                 .arg(DefaultMaxHeaderBytes);
    const QList<QByteArray> endless = LoggedIn + QList<QByteArray>{"C: TOP 1 0", "S: +OK", "ENDLESS: X-Spam: yes"};
    const qint64 slackBytes = qint64(16) * 1024 * 1024;  // what the sockets hold on the way

    for (const bool pipelined : {false, true}) {
        SCOPED_TRACE(pipelined ? "pipelined" : "lone command");
        ScriptedServer server(endless);
        {
            Pop3Client client;
            if (!pipelined) {
                EXPECT_EQ(failureOf(client, server.port(), true,
                                    [](Pop3Client &c) { c.top(1, 0, DotStuffing::Remove); }),
                          tooLarge);
            } else {
                ASSERT_EQ(failureOf(client, server.port(), true, {}), QStringLiteral("no error"));
                const Pop3PipelineResult result = Pop3Pipeline(client, true).run(
                    {Pop3PipelineCommand::top(1, 0)}, [](const Pop3PipelineAnswer &) {});
                ASSERT_TRUE(result.error);
                EXPECT_EQ(QStringLiteral("%1: %2, connected %3")
                              .arg(nettest::kindName(result.error->kind()), result.error->text())
                              .arg(client.isConnected()),
                          tooLarge);
                EXPECT_EQ(result.answered, 0);
            }
        }
        EXPECT_EQ(server.finish(), QStringList());
        EXPECT_LT(server.bytesSent(), DefaultMaxHeaderBytes + slackBytes);
    }
}

// A server that wants TLS from its first byte, on a port other than the protocol's TLS port:
// "auto" starts no handshake, hears no greeting, and says what may be wrong; "tls" works.
class TlsWantingServerTest : public ::testing::Test {
protected:
    const testsupport::TestCertificate &certificate = testsupport::testCertificates().server;
    const QByteArray tlsStep = "TLS: " + certificate.certificatePath.toUtf8() + ' ' + certificate.keyPath.toUtf8();
    const QString noGreeting = QStringLiteral("the server sent no greeting within 1 s") + MayWantTls;

    // The server's finding: the client went without a handshake.
    static bool sawNoHandshake(const QStringList &mismatches)
    {
        return mismatches.size() == 1 && mismatches.first().startsWith(QLatin1String("no TLS handshake"));
    }
};

TEST_F(TlsWantingServerTest, Pop3)
{
    {
        ScriptedServer server({tlsStep, "S: +OK ready"});
        Pop3Settings settings = shortBounds();
        settings.security = Security::Auto;
        Pop3Client client(settings);
        EXPECT_EQ(failureOf(client, server.port(), false, {}), QStringLiteral("TimedOut: %1, connected 0").arg(noGreeting));
        EXPECT_TRUE(sawNoHandshake(server.finish()));
    }
    ScriptedServer server({tlsStep, "S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: .", "C: QUIT", "S: +OK"});
    Pop3Settings settings = shortBounds();
    settings.security = Security::Tls;
    settings.connection.pinnedSha256 = parseFingerprint(certificate.opensslFingerprint);
    Pop3Client client(settings);
    EXPECT_EQ(failureOf(client, server.port(), false, [](Pop3Client &c) { c.quit(); }), QStringLiteral("no error"));
    EXPECT_EQ(client.greeting(), "+OK ready");
    EXPECT_EQ(server.finish(), QStringList());
}

TEST_F(TlsWantingServerTest, Smtp)
{
    const auto login = [&](quint16 port, Security security) {
        TSMTPSend smtp;
        smtp.TargetHost = QStringLiteral("127.0.0.1");
        smtp.TargetPort = port;
        smtp.SystemName = QStringLiteral("client.test");
        smtp.Timeout = 5000;
        smtp.GreetingTimeout = 1000;
        smtp.SecurityMode = security;
        smtp.Fingerprint = testsupport::storedPin(certificate);
        const bool ok = smtp.Login();
        const QString seen = QStringLiteral("%1 %2 %3, encrypted %4")
                                 .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed"))
                                 .arg(smtp.ResultCode())
                                 .arg(smtp.ResultString())
                                 .arg(smtp.Encrypted());
        smtp.Logout();
        return seen;
    };
    {
        ScriptedServer server({tlsStep, "S: 220 mx.example"});
        EXPECT_EQ(login(server.port(), Security::Auto), QStringLiteral("failed 0 %1, encrypted 0").arg(noGreeting));
        EXPECT_TRUE(sawNoHandshake(server.finish()));
    }
    ScriptedServer server({tlsStep, "S: 220 mx.example", "C: EHLO client.test", "S: 250 mx.example", "C: QUIT",
                           "S: 221 Bye"});
    EXPECT_EQ(login(server.port(), Security::Tls), QStringLiteral("ok 250 250 mx.example, encrypted 1"));
    EXPECT_EQ(server.finish(), QStringList());
}

} // namespace
} // namespace hostiletest
