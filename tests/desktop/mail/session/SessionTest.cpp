/*
 * Drives TPOP3Send against a ScriptedServer that plays a transcript. As the cases use them, "C:"
 * lines are the commands the client must send and "S:" lines the server's answers, while "R:",
 * "CLOSE" and "STALL" send raw text, close the connection or go silent. Each SessionCase gives a
 * transcript, an optional configure step, a run function that turns what the caller sees into one
 * string, and the expected string. The server's finish must come back empty once the session is
 * gone. Separate tests cover operations before login, a bad AuthType, an unreachable port, a
 * stalled server ended by time-out or stop, and how pop3PortNumber reads a port text.
 */
#include "desktop/mail/session/TPOP3Send.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <atomic>
#include <functional>
#include <thread>

using desktop::TPOP3Send;
using nettest::bracketed;

namespace {

const QString User = QStringLiteral("bob");
const QString Password = QStringLiteral("s3cret-Pass");

// The RFC 1939 APOP example.
const QByteArray Rfc1939Greeting = "S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>";
const QByteArray Rfc1939Apop = "C: APOP mrose c4c9334bac560ecc979e58001b3e22fb";

// The RFC 1939 account makes the session's APOP digest match Rfc1939Apop. As the cases show,
// AuthType 0 tries APOP and falls back to USER/PASS, 1 uses USER/PASS only, and 2 uses APOP only.
void useRfc1939Account(TPOP3Send &session, int authType)
{
    session.Username = QStringLiteral("mrose");
    session.Password = QStringLiteral("tanstaaf");
    session.AuthType = authType;
}

// The greeting and a USER/PASS login accepted, followed by the given steps.
QList<QByteArray> loggedIn(const QList<QByteArray> &steps)
{
    // The PASS line must carry the same text as Password, which the fixture sets on every session.
    return QList<QByteArray>{"S: +OK POP3 ready", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: +OK Logged in."}
        + steps;
}

// What the caller of an operation sees: its result and ResultString.
QString outcome(bool ok, const TPOP3Send &session)
{
    // A single arg call with two strings fills %1 and %2 together.
    return QStringLiteral("%1 %2").arg(ok ? "true" : "false", session.ResultString());
}

// The same with the lines of the answer.
QString withLines(bool ok, const TPOP3Send &session)
{
    // As the expectations show, bracketed puts each line in brackets and gives nothing when there
    // are no lines, so a refused answer ends in " lines ".
    return outcome(ok, session) + QStringLiteral(" lines ") + bracketed(session.FullResult());
}

QString withStat(bool ok, const TPOP3Send &session)
{
    return outcome(ok, session) + QStringLiteral(" count %1 size %2").arg(session.StatCount()).arg(session.StatSize());
}

// Logs in; the case's operations run only when that worked.
QString afterLogin(TPOP3Send &session, const std::function<QString(TPOP3Send &)> &operations)
{
    // When the login fails, the returned text holds the login's ResultString, so a mismatch shows
    // why instead of running the operations.
    return session.Login() ? operations(session) : QStringLiteral("login failed: ") + session.ResultString();
}

struct SessionCase {
    const char *name;
    QList<QByteArray> transcript;
    std::function<QString(TPOP3Send &)> run;
    QString expected;
    // Runs after the defaults are set and before run, so it can replace the user, password or
    // AuthType; a null value leaves the defaults alone.
    std::function<void(TPOP3Send &)> configure = nullptr;
};

void PrintTo(const SessionCase &c, std::ostream *out)
{
    *out << c.name;
}

QString loginOutcome(TPOP3Send &session)
{
    return outcome(session.Login(), session);
}

// Cases grouped by kind: login, STAT, multi-line answers, and single-line commands.
const SessionCase sessionCases[] = {
    // Login
    {"UserPassWhenTheGreetingHasNoTimeStamp", loggedIn({}), loginOutcome, "true +OK Logged in."},
    {"AuthType0UsesApopWithTheRfc1939Digest", {Rfc1939Greeting, Rfc1939Apop, "S: +OK maildrop has 2 messages"},
     loginOutcome, "true +OK maildrop has 2 messages", [](TPOP3Send &s) { useRfc1939Account(s, 0); }},
    {"AuthType2UsesApop", {Rfc1939Greeting, Rfc1939Apop, "S: +OK maildrop has 2 messages"}, loginOutcome,
     "true +OK maildrop has 2 messages", [](TPOP3Send &s) { useRfc1939Account(s, 2); }},
    {"AuthType1IgnoresTheTimeStamp",
     {Rfc1939Greeting, "C: USER mrose", "S: +OK", "C: PASS tanstaaf", "S: +OK in"}, loginOutcome, "true +OK in",
     [](TPOP3Send &s) { useRfc1939Account(s, 1); }},
    {"AuthType0FallsBackToUserPassWhenApopIsRefused",
     {Rfc1939Greeting, Rfc1939Apop, "S: -ERR APOP not enabled", "C: USER mrose", "S: +OK", "C: PASS tanstaaf",
      "S: +OK in"},
     loginOutcome, "true +OK in", [](TPOP3Send &s) { useRfc1939Account(s, 0); }},
    {"AuthType2WithoutTimeStampSendsNothing", {"S: +OK POP3 ready"}, loginOutcome,
     "false the server offers no APOP login", [](TPOP3Send &s) { s.AuthType = 2; }},
    {"AuthType2RefusedDoesNotFallBack", {Rfc1939Greeting, Rfc1939Apop, "S: -ERR permission denied"}, loginOutcome,
     "false -ERR permission denied", [](TPOP3Send &s) { useRfc1939Account(s, 2); }},
    {"GreetingRefused", {"S: -ERR too busy"}, loginOutcome, "false -ERR too busy"},
    {"UserRefused", {"S: +OK", "C: USER bob", "S: -ERR no such user"}, loginOutcome, "false -ERR no such user"},
    {"PassRefused", {"S: +OK", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: -ERR [AUTH] Authentication failed."},
     loginOutcome, "false -ERR [AUTH] Authentication failed."},
    {"ClosedInsteadOfGreeting", {"CLOSE"}, loginOutcome, "false connection closed by the server"},
    {"NotAPop3Server", {"S: * OK IMAP4rev1 ready"}, loginOutcome,
     "false unexpected answer from the server: * OK IMAP4rev1 ready"},
    {"LineBreakInTheUserNameIsNeverSent", {"S: +OK"}, loginOutcome, "false a line to send holds a line break",
     [](TPOP3Send &s) { s.Username = QStringLiteral("bob\r\nDELE 1"); }},
    {"LoginResetsTheStatResults", loggedIn({"C: STAT", "S: +OK 2 320"}),
     [](TPOP3Send &s) {
         // Stat first fills the counts with 2 and 320. The second Login then fails on the
         // unreadable port, before any new connection, so the zero counts prove that Login clears
         // them first.
         return afterLogin(s, [](TPOP3Send &s) {
             s.Stat();
             s.Port = QStringLiteral("no port");
             return withStat(s.Login(), s);
         });
     },
     "false \"no port\" is not a port count 0 size 0"},

    // Stat
    {"StatCountAndSize", loggedIn({"C: STAT", "S: +OK 2 320"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     "true +OK 2 320 count 2 size 320"},
    {"StatZeroAndZero", loggedIn({"C: STAT", "S: +OK 0 0"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     "true +OK 0 0 count 0 size 0"},
    {"StatBareOk", loggedIn({"C: STAT", "S: +OK"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     "true +OK count 0 size 0"},
    {"StatNumbersThatDoNotRead", loggedIn({"C: STAT", "S: +OK -3 12x"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     "true +OK -3 12x count 0 size 0"},
    // Clamped, never 0: the listing then says how many messages there are.
    {"StatCountBeyondInt", loggedIn({"C: STAT", "S: +OK 99999999999 5"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     "true +OK 99999999999 5 count 2147483647 size 5"},
    {"StatRefused", loggedIn({"C: STAT", "S: -ERR mailbox locked"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     "false -ERR mailbox locked count 0 size 0"},
    // The log shows a server's line without its control characters (a lone CR, an escape).
    {"RefusalWithControlCharacters", loggedIn({"C: STAT", "R: -ERR locked\r+OK 9 9 \x1b[2J\r\n"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withStat(s.Stat(), s); }); },
     QStringLiteral("false -ERR locked\uFFFD+OK 9 9 \uFFFD[2J count 0 size 0")},

    // Multi-line answers
    {"ListOfThreeMessages",
     loggedIn({"C: LIST", "S: +OK 3 messages", "S: 1 120", "S: 2 200", "S: 3 310", "S: ."}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withLines(s.List(0), s); }); },
     "true +OK 3 messages lines [1 120][2 200][3 310]"},
    {"ListOfOneMessage", loggedIn({"C: LIST 2", "S: +OK 2 200"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return outcome(s.List(2), s); }); },
     "true +OK 2 200"},
    {"RetrUnstuffsLinesAndLeavesOutTheEnd",
     loggedIn({"C: RETR 1", "S: +OK 40 octets", "S: Subject: x", "S: ", "S: ..dot", "S: body", "S: ."}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withLines(s.Retr(1), s); }); },
     "true +OK 40 octets lines [Subject: x][][.dot][body]"},
    {"TopNeverKeepsTheEnd", loggedIn({"C: TOP 1 0", "S: +OK", "S: From: a@b.org", "S: Subject: s", "S: ", "S: ."}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withLines(s.Top(1, 0), s); }); },
     "true +OK lines [From: a@b.org][Subject: s][]"},
    {"TopWithBodyLines", loggedIn({"C: TOP 2 1", "S: +OK", "S: Subject: s", "S: ", "S: first", "S: ."}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withLines(s.Top(2, 1), s); }); },
     "true +OK lines [Subject: s][][first]"},
    {"UidlOfAll", loggedIn({"C: UIDL", "S: +OK", "S: 1 whqtswO00WBw418f9t5JxYwZ", "S: 2 QhdPYR:00WBw1Ph7x7", "S: ."}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return withLines(s.Uidl(0), s); }); },
     "true +OK lines [1 whqtswO00WBw418f9t5JxYwZ][2 QhdPYR:00WBw1Ph7x7]"},
    {"UidlOfOne", loggedIn({"C: UIDL 2", "S: +OK 2 QhdPYR:00WBw1Ph7x7"}),
     [](TPOP3Send &s) { return afterLogin(s, [](TPOP3Send &s) { return outcome(s.Uidl(2), s); }); },
     "true +OK 2 QhdPYR:00WBw1Ph7x7"},
    {"RefusedAnswerLeavesNoLines",
     loggedIn({"C: LIST", "S: +OK", "S: 1 120", "S: .", "C: TOP 7 0", "S: -ERR no such message"}),
     [](TPOP3Send &s) {
         // LIST fills the lines first; the refused TOP must then show no lines, not those left
         // from LIST.
         return afterLogin(s, [](TPOP3Send &s) {
             s.List(0);
             return withLines(s.Top(7, 0), s);
         });
     },
     "false -ERR no such message lines "},
    {"BrokenConnectionMidAnswerKeepsTheLinesAndFails",
     loggedIn({"C: TOP 1 0", "S: +OK", "S: From: a@b.org", "S: Subject: cut", "CLOSE"}),
     [](TPOP3Send &s) {
         // The connection closes mid-answer: Top fails but keeps the two lines already read, and
         // the following NoOp shows that the session has dropped the connection.
         return afterLogin(s, [](TPOP3Send &s) {
             const QString top = withLines(s.Top(1, 0), s);
             return top + QStringLiteral(", then ") + outcome(s.NoOp(), s);
         });
     },
     "false connection closed by the server lines [From: a@b.org][Subject: cut], "
     "then false not connected to a server"},

    // Single-line commands
    {"DeleResetNoOp", loggedIn({"C: DELE 1", "S: +OK message 1 deleted", "C: RSET", "S: +OK maildrop has 2 messages",
                                "C: NOOP", "S: +OK", "C: DELE 9", "S: -ERR no such message"}),
     [](TPOP3Send &s) {
         // Runs four one-line commands in the transcript's order; the last DELE is refused and
         // reports the server's -ERR line.
         return afterLogin(s, [](TPOP3Send &s) {
             QStringList results{outcome(s.Dele(1), s)};
             results.append(outcome(s.Reset(), s));
             results.append(outcome(s.NoOp(), s));
             results.append(outcome(s.Dele(9), s));
             return results.join(QStringLiteral(", "));
         });
     },
     "true +OK message 1 deleted, true +OK maildrop has 2 messages, true +OK, false -ERR no such message"},
    {"LogoutQuitsAndCloses", loggedIn({"C: QUIT", "S: +OK bye", "CLOSE"}),
     [](TPOP3Send &s) {
         // Logout sends QUIT, keeps "+OK bye" as its result and closes, so a NoOp afterwards is
         // refused without reaching the server.
         return afterLogin(s, [](TPOP3Send &s) {
             s.Logout();
             const QString logout = s.ResultString();
             return logout + QStringLiteral(", then ") + outcome(s.NoOp(), s);
         });
     },
     "+OK bye, then false not connected to a server"},
    {"LogoutAfterRefusedLoginStillQuits",
     {"S: +OK", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: -ERR [AUTH] Authentication failed.", "C: QUIT",
      "S: +OK bye"},
     [](TPOP3Send &s) {
         // The login is refused at PASS, but the connection stays open, so Logout still sends QUIT
         // and takes its answer.
         s.Login();
         s.Logout();
         return s.ResultString();
     },
     "+OK bye"},
};

class SessionTranscriptTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionTranscriptTest, CallerSeesTheServersAnswer)
{
    const SessionCase &c = GetParam();
    nettest::ScriptedServer server(c.transcript);
    QString seen;
    {
        // The session lives in its own block, so it is destroyed and its connection ends before
        // finish checks the transcript.
        TPOP3Send session;
        session.Host = QStringLiteral("127.0.0.1");
        session.Port = QString::number(server.port());
        session.Username = User;
        session.Password = Password;
        session.Timeout = 5000;
        if (c.configure)
            c.configure(session);
        seen = c.run(session);
        // Checked after every case, including the refused logins and the user name holding a line
        // break.
        EXPECT_FALSE(session.ResultString().contains(session.Password)) << "the password shows";
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTranscriptTest, ::testing::ValuesIn(sessionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Without a login every operation fails with "not connected to a server"; Logout sends nothing and
// sets that same text.
TEST(SessionTest, OperationsBeforeLoginFail)
{
    TPOP3Send session;
    const QString notConnected = QStringLiteral("false not connected to a server");
    EXPECT_EQ(outcome(session.Stat(), session), notConnected);
    EXPECT_EQ(outcome(session.List(0), session), notConnected);
    EXPECT_EQ(outcome(session.Top(1, 0), session), notConnected);
    session.Logout();
    EXPECT_EQ(session.ResultString(), QStringLiteral("not connected to a server"));
}

TEST(SessionTest, UnknownAuthTypeFailsBeforeConnecting)
{
    TPOP3Send session;
    session.Port = QStringLiteral("1");
    // The expected text names only the AuthType.
    session.AuthType = 3;
    EXPECT_EQ(outcome(session.Login(), session), QStringLiteral("false 3 is not an AuthType"));
}

TEST(SessionTest, UnreachableServerFailsTheLogin)
{
    quint16 port = 0;
    {
        // Listening on port 0 takes a free port; the listener closes at the end of the block,
        // leaving a port where nothing answers.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    TPOP3Send session;
    session.Host = QStringLiteral("127.0.0.1");
    session.Port = QString::number(port);
    EXPECT_FALSE(session.Login());
    // Only the start is compared, because the rest of the text is the socket's error.
    EXPECT_TRUE(session.ResultString().startsWith(QStringLiteral("cannot connect to 127.0.0.1:%1").arg(port)))
        << session.ResultString().toStdString();
}

// A server that sends nothing more after the login: the read ends by the time-out or the
// stop request, and the operation fails instead of hanging.
class StalledServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // After the login and the STAT line the server sends nothing, so Stat's read has no answer
        // to wait for.
        m_server = std::make_unique<nettest::ScriptedServer>(loggedIn({"C: STAT", "STALL"}));
        m_session.Host = QStringLiteral("127.0.0.1");
        m_session.Port = QString::number(m_server->port());
        m_session.Username = User;
        m_session.Password = Password;
    }

    std::unique_ptr<nettest::ScriptedServer> m_server;
    TPOP3Send m_session;
};

TEST_F(StalledServerTest, TimeoutEndsTheWait)
{
    m_session.Timeout = 300;
    ASSERT_TRUE(m_session.Login());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(outcome(m_session.Stat(), m_session),
              QStringLiteral("false timed out after 300 ms waiting for the server"));
    // The 3000 ms bound leaves a wide margin over the 300 ms time-out.
    EXPECT_LT(elapsed.elapsed(), 3000);
}

TEST_F(StalledServerTest, StopFromAnotherThreadEndsTheWaitPromptly)
{
    // Atomic because the session reads it through the stop request while the stopper thread sets
    // it.
    std::atomic<bool> stop{false};
    m_session.Timeout = 60000;
    m_session.setStopRequest([&stop] { return stop.load(); });
    ASSERT_TRUE(m_session.Login());
    QElapsedTimer elapsed;
    elapsed.start();
    // The stop is set at once; with a 60000 ms time-out, only the stop can end Stat's wait within
    // the 2000 ms bound.
    std::thread stopper([&stop] { stop = true; });
    const QString seen = outcome(m_session.Stat(), m_session);
    stopper.join();
    EXPECT_EQ(seen, QStringLiteral("false stopped while waiting for the server"));
    EXPECT_LT(elapsed.elapsed(), 2000);
}

struct PortCase {
    const char *name;
    QString text;
    std::optional<quint16> expected;
};

void PrintTo(const PortCase &c, std::ostream *out)
{
    *out << c.name;
}

// Accepted are a decimal of 1 to 65535 with up to five digits, leading zeros and blanks around it,
// or the service name pop3 in any case, giving 110. A sign, a sixth digit, non-ASCII digits, 0,
// 65536, other service names and the empty text give none.
const PortCase portCases[] = {
    {"Decimal", QStringLiteral("995"), 995},
    {"ServiceName", QStringLiteral("pop3"), 110},
    {"ServiceNameInCapitals", QStringLiteral("POP3"), 110},
    {"Blanks", QStringLiteral(" 1110 "), 1110},
    {"Highest", QStringLiteral("65535"), 65535},
    {"LeadingZeros", QStringLiteral("00110"), 110},
    {"Zero", QStringLiteral("0"), std::nullopt},
    {"TooHigh", QStringLiteral("65536"), std::nullopt},
    {"TooLong", QStringLiteral("000110"), std::nullopt},
    {"Negative", QStringLiteral("-110"), std::nullopt},
    {"Sign", QStringLiteral("+110"), std::nullopt},
    {"OtherService", QStringLiteral("imap"), std::nullopt},
    {"Empty", QString(), std::nullopt},
    {"ArabicIndicDigits", QStringLiteral(u"١١٠"), std::nullopt},
};

class PortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortTest, ReadsAsAPortOrNone)
{
    EXPECT_EQ(desktop::pop3PortNumber(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortTest, ::testing::ValuesIn(portCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
