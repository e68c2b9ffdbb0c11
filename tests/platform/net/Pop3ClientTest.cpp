/*
 * Runs Pop3Client against a ScriptedServer that replays a transcript of server lines and the
 * client lines it expects, and compares what each case returns with the text it expects. Each
 * ClientCase connects to the loopback server and logs in with User and Password unless logsIn is
 * false. It then calls its run function, or yields "done" when there is none. A Pop3Error thrown
 * at any of these steps becomes errorText's "Kind: text" string instead. The last two tests cover
 * a port nobody listens on and a client built and used wholly on a worker thread.
 */
#include "platform/net/Pop3Client.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <atomic>
#include <functional>
#include <thread>

using namespace net;
using nettest::bracketed;

namespace {

// These must match the USER and PASS lines that session() scripts, since login sends them. The
// test also checks that Password never shows up in any result.
const QString User = QStringLiteral("bob");
const QString Password = QStringLiteral("s3cret-Pass");

// One transcript case; the field order is the order used by the braced entries in clientCases.
struct ClientCase {
    const char *name;
    QList<QByteArray> transcript;
    // What the case does after connecting and (when logsIn) logging in; returns what the
    // caller would see.
    std::function<QString(Pop3Client &)> run;
    // Either run's return value or the errorText of whatever Pop3Error was thrown on the way.
    QString expected;
    // False for cases whose transcript ends at or inside the login exchange, so run (if any) is
    // called straight after connecting.
    bool logsIn = true;
    // The cases below give {30000, 200, 64, stop, {}} and expect "timed out after 200 ms" and
    // "longer than 64 bytes", so the second field shows up as the timeout and the third as the
    // line cap.
    ConnectionSettings settings = {};
    // HeaderBeyondTheHeaderCapEndsTheSession sets maxHeaderBytes to 150 and
    // MessageBeyondTheAnswerCapEndsTheSession sets this to 250; both numbers come back in the
    // TooLarge texts.
    qsizetype maxAnswerBytes = DefaultMaxAnswerBytes;
    qsizetype maxHeaderBytes = DefaultMaxHeaderBytes;
};

// Lets gtest print a failing case by its name instead of a byte dump of the struct.
void PrintTo(const ClientCase &c, std::ostream *out)
{
    *out << c.name;
}

// The greeting and a login accepted, followed by the given steps.
QList<QByteArray> session(const QList<QByteArray> &steps)
{
    // Login always sends the User and Password constants, so these lines must spell the same
    // values.
    return QList<QByteArray>{"S: +OK POP3 ready", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: +OK Logged in."}
        + steps;
}

QString statText(Pop3Client &client)
{
    // A bare "+OK" still yields a stat: StatBare expects it to read as "0 0".
    const Pop3Stat stat = client.stat();
    // Formats the stat as "count size", e.g. "3 360" from "+OK 3 360".
    return QStringLiteral("%1 %2").arg(stat.count).arg(stat.sizeBytes);
}

QString listText(Pop3Client &client)
{
    // Joins "number:size" pairs with spaces; an empty listing gives the empty string, as ListEmpty
    // expects.
    QStringList parts;
    for (const Pop3MessageSize &size : client.list())
        parts.append(QStringLiteral("%1:%2").arg(size.number).arg(size.sizeBytes));
    return parts.join(QLatin1Char(' '));
}

QString uidlText(Pop3Client &client)
{
    QStringList parts;
    for (const Pop3MessageUid &uid : client.uidl())
        parts.append(QStringLiteral("%1:%2").arg(uid.number).arg(QString::fromUtf8(uid.uid)));
    return parts.join(QLatin1Char(' '));
}

// Asks the connection to stop for as long as it lives.
struct StopAfterLogin {
    // Shared between a case's run and the stop predicate in its settings, which reads it. It is
    // only set while an instance lives, so connecting and logging in run before any stop is asked
    // for.
    static inline std::atomic<bool> requested{false};
    StopAfterLogin() { requested = true; }
    ~StopAfterLogin() { requested = false; }
};

// Runs a step that must fail, then NOOP: the error and whether the connection still serves.
QString failsThenNoop(Pop3Client &client, const std::function<void(Pop3Client &)> &step)
{
    // If step does not throw, "no error" is returned, which matches no expected text, so the case
    // fails.
    try {
        step(client);
        return QStringLiteral("no error");
    } catch (const Pop3Error &error) {
        // A throwing noop propagates to the test's own catch, so the result only ends in ", then
        // +OK" when the connection really still serves.
        client.noop();
        return QStringLiteral("%1: %2, then %3")
            .arg(nettest::kindName(error.kind()), error.text(), QString::fromUtf8(client.lastReply()));
    }
}

QString errorText(const Pop3Error &error)
{
    // For example, CapaClosedMidAnswer yields "Closed: connection closed by the server after
    // [TOP]", where [TOP] is the line read before the close.
    QString text = nettest::kindName(error.kind()) + QStringLiteral(": ") + error.text();
    if (!error.partialLines().isEmpty())
        text += QStringLiteral(" after ") + bracketed(error.partialLines());
    return text;
}

// At 100 bytes this line is longer than the 64-byte line cap several cases set, yet short enough
// to show that a long line inside a message is still read whole.
const QByteArray longLine(100, 'x');

// Cases with a null run expect connecting or logging in to throw, and their expected text is that
// error.
const ClientCase clientCases[] = {
    // Greeting and login
    {"GreetingKept", {"S: +OK Dovecot ready."}, [](Pop3Client &c) { return QString::fromUtf8(c.greeting()); },
     "+OK Dovecot ready.", false},
    {"GreetingRefused", {"S: -ERR [SYS/TEMP] too busy"}, nullptr, "Refused: [SYS/TEMP] too busy"},
    {"GreetingBareErr", {"S: -ERR"}, nullptr, "Refused: the server refused the connection"},
    {"GreetingNotPop3", {"S: * OK IMAP4rev1 ready"}, nullptr,
     "Malformed: unexpected answer from the server: * OK IMAP4rev1 ready"},
    {"GreetingThenClose", {"CLOSE"}, nullptr, "Closed: connection closed by the server"},
    {"UserRejected", {"S: +OK", "C: USER bob", "S: -ERR no such user"}, nullptr, "Refused: no such user"},
    {"PassRejectedWithTheServersText",
     {"S: +OK", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: -ERR [AUTH] Authentication failed."}, nullptr,
     "Refused: [AUTH] Authentication failed."},
    {"PassRejectedBare", {"S: +OK", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: -ERR"}, nullptr,
     "Refused: the server refused PASS"},
    {"ClosedAfterPass", {"S: +OK", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "CLOSE"}, nullptr,
     "Closed: connection closed by the server"},
    {"UserWithALineBreakIsNeverSent", {"S: +OK"},
     [](Pop3Client &c) {
         // The transcript holds only the greeting. The BadLine error must come before anything is
         // written, or the server would see an unscripted USER line.
         c.login(QStringLiteral("bob\r\nDELE 1"), Password);
         return QStringLiteral("logged in");
     },
     "BadLine: a line to send holds a line break", false},
    {"LoggedIn", session({}), [](Pop3Client &c) { return QString::fromUtf8(c.lastReply()); }, "+OK Logged in."},

    // STAT
    {"StatZeroZero", session({"C: STAT", "S: +OK 0 0"}), statText, "0 0"},
    {"StatBare", session({"C: STAT", "S: +OK"}), statText, "0 0"},
    {"StatNumbers", session({"C: STAT", "S: +OK 3 360"}), statText, "3 360"},
    {"StatRefused", session({"C: STAT", "S: -ERR mailbox locked"}), statText, "Refused: mailbox locked"},

    // LIST and UIDL
    {"ListOfThree", session({"C: LIST", "S: +OK 3 messages", "S: 1 120", "S: 2 200", "S: 3 40", "S: ."}), listText,
     "1:120 2:200 3:40"},
    {"ListEmpty", session({"C: LIST", "S: +OK", "S: ."}), listText, ""},
    {"ListOne", session({"C: LIST 2", "S: +OK 2 200"}), [](Pop3Client &c) { return QString::number(c.list(2)); },
     "200"},
    {"ListOneWithoutSize", session({"C: LIST 2", "S: +OK"}), [](Pop3Client &c) { return QString::number(c.list(2)); },
     "Malformed: unexpected answer to LIST: +OK"},
    {"ListGarbageLine", session({"C: LIST", "S: +OK", "S: one two", "S: ."}), listText,
     "Malformed: unexpected line in the answer to LIST: one two"},
    {"UidlOfTwo", session({"C: UIDL", "S: +OK", "S: 1 a1b2", "S: 2 c3d4", "S: ."}), uidlText, "1:a1b2 2:c3d4"},
    {"UidlGarbageLineLeavesTheConnectionUsable", session({"C: UIDL", "S: +OK", "S: garbage", "S: .", "C: NOOP", "S: +OK"}),
     [](Pop3Client &c) { return failsThenNoop(c, [](Pop3Client &client) { client.uidl(); }); },
     "Malformed: unexpected line in the answer to UIDL: garbage, then +OK"},
    {"UidlOne", session({"C: UIDL 2", "S: +OK 2 c3d4"}),
     [](Pop3Client &c) { return QString::fromUtf8(c.uidl(2)); }, "c3d4"},

    // CAPA
    {"CapaOffersPipeliningAndSasl",
     session({"C: CAPA", "S: +OK Capability list follows", "S: TOP", "S: pipelining", "S: SASL PLAIN xoauth2",
              "S: UIDL", "S: ."}),
     [](Pop3Client &c) {
         // The server writes "pipelining" in lower case and lists the SASL mechanisms on one line;
         // arg(bool) prints 1 or 0, so the expected text reads 1 for offered and 0 for not.
         const Pop3Capabilities capa = c.capa();
         return QStringLiteral("pipelining %1, stls %2, plain %3, xoauth2 %4, login %5")
             .arg(capa.pipelining())
             .arg(capa.stls())
             .arg(capa.saslMechanism("PLAIN"))
             .arg(capa.saslMechanism("XOAUTH2"))
             .arg(capa.saslMechanism("LOGIN"));
     },
     "pipelining 1, stls 0, plain 1, xoauth2 1, login 0"},
    {"CapaRefusedOffersNothingAndStaysUsable", session({"C: CAPA", "S: -ERR unknown command", "C: NOOP", "S: +OK"}),
     [](Pop3Client &c) {
         // A refused CAPA does not throw; it yields empty capabilities, and the following NOOP
         // shows the session is still open.
         const Pop3Capabilities capa = c.capa();
         c.noop();
         return QStringLiteral("pipelining %1, top %2, %3")
             .arg(capa.pipelining())
             .arg(capa.has("TOP"))
             .arg(QString::fromUtf8(c.lastReply()));
     },
     "pipelining 0, top 0, +OK"},
    {"CapaClosedMidAnswer", session({"C: CAPA", "S: +OK", "S: TOP", "CLOSE"}),
     [](Pop3Client &c) { return QString::number(c.capa().has("TOP")); },
     "Closed: connection closed by the server after [TOP]"},

    // TOP and RETR
    {"TopGivesHeaderAndEmptyLineOnly", session({"C: TOP 1 0", "S: +OK", "S: Subject: hi", "S: ", "S: ."}),
     [](Pop3Client &c) { return bracketed(c.top(1, 0, DotStuffing::Remove)); }, "[Subject: hi][]"},
    {"RetrStuffedKeptRaw", session({"C: RETR 1", "S: +OK 30 octets", "S: ..dot", "S: ...", "S: ..", "S: body", "S: ."}),
     [](Pop3Client &c) { return bracketed(c.retr(1, DotStuffing::Keep)); }, "[..dot][...][..][body]"},
    {"RetrStuffedRemoved", session({"C: RETR 1", "S: +OK 30 octets", "S: ..dot", "S: ...", "S: ..", "S: body", "S: ."}),
     [](Pop3Client &c) { return bracketed(c.retr(1, DotStuffing::Remove)); }, "[.dot][..][.][body]"},
    // After a status line ended with CR LF only CR LF ends a line: lone CR and LF stay in
    // theirs, and a "." after a lone LF ends nothing.
    {"RetrKeepsLoneCrAndLfInsideLines", session({"C: RETR 1", "S: +OK", "R: a\rb\r\nc\n.\nd\r\n.\r\n"}),
     [](Pop3Client &c) { return bracketed(c.retr(1, DotStuffing::Keep)); }, "[a\rb][c\n.\nd]"},
    // A server that ends every line with a bare LF says so in its status lines: still read.
    {"RetrOfABareLfServer", session({"C: LIST", "R: +OK\n1 20\n.\n", "C: RETR 1", "R: +OK\nSubject: x\n\nbody\n.\n"}),
     [](Pop3Client &c) {
         // LIST runs first so that both a multi-line listing and a message are read from the same
         // bare-LF server.
         const QString listed = listText(c);
         return listed + QLatin1Char(' ') + bracketed(c.retr(1, DotStuffing::Keep));
     },
     "1:20 [Subject: x][][body]"},
    {"RetrRefused", session({"C: RETR 7", "S: -ERR There's no message 7."}),
     [](Pop3Client &c) { return bracketed(c.retr(7, DotStuffing::Keep)); }, "Refused: There's no message 7."},
    {"RetrClosedMidAnswer", session({"C: RETR 1", "S: +OK", "S: Subject: hi", "R: partial", "CLOSE"}),
     [](Pop3Client &c) { return bracketed(c.retr(1, DotStuffing::Keep)); },
     "Closed: connection closed by the server after [Subject: hi]"},
    {"TopClosedBeforeTerminator", session({"C: TOP 1 0", "S: +OK", "S: Subject: hi", "S: ", "CLOSE"}),
     [](Pop3Client &c) { return bracketed(c.top(1, 0, DotStuffing::Remove)); },
     "Closed: connection closed by the server after [Subject: hi][]"},

    // Other commands
    {"DeleRefused", session({"C: DELE 9", "S: -ERR no such message"}),
     [](Pop3Client &c) {
         // dele throws Refused here, so "deleted" is never returned; the expected text is the
         // error.
         c.dele(9);
         return QStringLiteral("deleted");
     },
     "Refused: no such message"},
    {"UsableAfterARefusal", session({"C: DELE 9", "S: -ERR no such message", "C: NOOP", "S: +OK"}),
     [](Pop3Client &c) {
         // The refusal is swallowed so that the NOOP after it can show that a -ERR does not end
         // the connection.
         try {
             c.dele(9);
         } catch (const Pop3Error &) {
         }
         c.noop();
         return QStringLiteral("connected %1").arg(c.isConnected());
     },
     "connected 1"},
    {"DeleRsetQuit", session({"C: DELE 1", "S: +OK", "C: RSET", "S: +OK", "C: QUIT", "S: +OK Logging out."}),
     [](Pop3Client &c) {
         c.dele(1);
         c.rset();
         c.quit();
         // After quit, lastReply holds QUIT's answer and isConnected is false.
         return QStringLiteral("%1, connected %2").arg(QString::fromUtf8(c.lastReply())).arg(c.isConnected());
     },
     "+OK Logging out., connected 0"},
    {"QuitRefusedStillCloses", session({"C: QUIT", "S: -ERR expunge failed"}),
     [](Pop3Client &c) {
         try {
             // Even a refused QUIT leaves the client disconnected, which the catch reports.
             c.quit();
         } catch (const Pop3Error &error) {
             return QStringLiteral("%1, connected %2").arg(error.text()).arg(c.isConnected());
         }
         return QStringLiteral("quit");
     },
     "expunge failed, connected 0"},
    {"GarbageAnswerCloses", session({"C: NOOP", "S: what?"}),
     [](Pop3Client &c) {
         try {
             // An answer that is neither +OK nor -ERR ends the session, unlike a refusal.
             c.noop();
         } catch (const Pop3Error &error) {
             return QStringLiteral("%1, connected %2").arg(error.text()).arg(c.isConnected());
         }
         return QStringLiteral("noop");
     },
     "unexpected answer from the server: what?, connected 0"},

    // Hostile or stalled servers
    {"StalledAnswerTimesOut", session({"C: STAT", "STALL"}), statText,
     "TimedOut: timed out after 200 ms waiting for the server", true, {30000, 200, 64, {}, {}}},
    {"StalledMidAnswerTimesOut", session({"C: RETR 1", "S: +OK", "S: first", "STALL"}),
     [](Pop3Client &c) { return bracketed(c.retr(1, DotStuffing::Keep)); },
     "TimedOut: timed out after 200 ms waiting for the server after [first]", true, {30000, 200, 64, {}, {}}},
    {"OverlongGreeting", {"S: +OK " + longLine, "STALL"}, nullptr,
     "LineTooLong: the server sent a line longer than 64 bytes", false, {30000, 5000, 64, {}, {}}},
    {"StopEndsAStalledAnswer", session({"C: RETR 1", "S: +OK", "S: first", "STALL"}),
     [](Pop3Client &c) {
         // Built after login, inside run, so the stop predicate turns true only while RETR waits
         // on the stalled server.
         const StopAfterLogin stop;
         return bracketed(c.retr(1, DotStuffing::Keep));
     },
     "Stopped: stopped while waiting for the server after [first]", true,
     {30000, 60000, 64, [] { return StopAfterLogin::requested.load(); }, {}}},

    // Messages of any size
    {"LongLineInRetrIsReadWhole", session({"C: RETR 1", "S: +OK", "S: first", "S: " + longLine, "S: ."}),
     [](Pop3Client &c) { return bracketed(c.retr(1, DotStuffing::Keep)); },
     "[first][" + QString::fromLatin1(longLine) + "]", true, {30000, 5000, 64, {}, {}}},
    {"RetrStreamedInPiecesOfTheLineCap",
     session({"C: RETR 1", "S: +OK", "S: ..dot", "S: " + longLine, "S: last", "S: .", "C: NOOP", "S: +OK"}),
     [](Pop3Client &c) {
         QByteArray message;
         qsizetype largestPiece = 0;
         // With a sink, the message arrives in pieces with CR LF line ends and without the
         // terminating ".". No piece exceeds the 64-byte cap, even though the 100-byte line is
         // longer than that.
         c.retr(1, DotStuffing::Keep, [&](QByteArrayView piece) {
             message += piece;
             largestPiece = qMax(largestPiece, piece.size());
         });
         // The NOOP shows that the streamed answer was read up to its end and the session goes on.
         c.noop();
         return QStringLiteral("%1 bytes, pieces up to %2, %3")
             .arg(message == "..dot\r\n" + longLine + "\r\nlast\r\n" ? QStringLiteral("right") : QString::fromLatin1(message))
             .arg(largestPiece)
             .arg(QString::fromUtf8(c.lastReply()));
     },
     "right bytes, pieces up to 64, +OK", true, {30000, 5000, 64, {}, {}}},
    // An answer beyond its cap ends the session there: its rest is not waited for (STALL).
    {"HeaderBeyondTheHeaderCapEndsTheSession", session({"C: TOP 1 0", "S: +OK", "S: Subject: " + longLine, "STALL"}),
     [](Pop3Client &c) { return nettest::failureOf(c, [](Pop3Client &client) { client.top(1, 0, DotStuffing::Remove); }); },
     "TooLarge: the server's answer is larger than its cap of 150 bytes, connected 0", true, {}, DefaultMaxAnswerBytes,
     150},
    {"TopWithBodyLinesHasTheAnswerCap",
     session({"C: TOP 1 2", "S: +OK", "S: Subject: " + longLine, "S: ", "S: body", "S: ."}),
     [](Pop3Client &c) { return QString::number(c.top(1, 2, DotStuffing::Remove).size()); }, "3", true, {},
     DefaultMaxAnswerBytes, 150},
    {"CallersCapForAHeader", session({"C: TOP 1 0", "S: +OK", "S: Subject: " + longLine, "STALL"}),
     [](Pop3Client &c) { return nettest::failureOf(c, [](Pop3Client &client) { client.top(1, 0, DotStuffing::Remove, 150); }); },
     "TooLarge: the server's answer is larger than its cap of 150 bytes, connected 0"},
    {"MessageBeyondTheAnswerCapEndsTheSession",
     session({"C: RETR 1", "S: +OK", "S: Subject: hi", "S: ", "S: " + longLine, "STALL"}),
     [](Pop3Client &c) { return nettest::failureOf(c, [](Pop3Client &client) { client.retr(1, DotStuffing::Keep); }); },
     "TooLarge: the server's answer is larger than its cap of 250 bytes, connected 0", true, {}, 250},

    // Server texts in errors: a lone CR, an escape sequence, a direction override
    {"ErrTextWithControlCharactersIsShownWithoutThem",
     session({"C: DELE 1", "R: -ERR no such\rmessage \x1b[2J\xe2\x80\xae" "evil\r\n"}),
     [](Pop3Client &c) {
         // The expected text shows the lone CR, the escape byte and the direction override each
         // replaced by U+FFFD.
         c.dele(1);
         return QStringLiteral("deleted");
     },
     QStringLiteral("Refused: no such\uFFFDmessage \uFFFD[2J\uFFFDevil")},
    {"UnexpectedLineOfAListingShownWithoutControlCharacters",
     session({"C: LIST", "S: +OK", "R: 1 2\x07\x08\r\n", "S: ."}), listText,
     QStringLiteral("Malformed: unexpected line in the answer to LIST: 1 2\uFFFD\uFFFD")},
};

// Parameterised over clientCases; each case runs with its own server and client.
class Pop3ClientTest : public ::testing::TestWithParam<ClientCase> {};

TEST_P(Pop3ClientTest, FollowsTheTranscript)
{
    const ClientCase &c = GetParam();
    // The server exists before the client connects and outlives it, so finish() can be checked
    // last.
    nettest::ScriptedServer server(c.transcript);
    QString seen;
    {
        Pop3Settings settings;
        settings.connection = c.settings;
        settings.maxAnswerBytes = c.maxAnswerBytes;
        settings.maxHeaderBytes = c.maxHeaderBytes;
        Pop3Client client(settings);
        try {
            client.connectToServer(QStringLiteral("127.0.0.1"), server.port());
            if (c.logsIn)
                client.login(User, Password);
            // Any Pop3Error from connecting, logging in or run lands in the same catch.
            seen = c.run ? c.run(client) : QStringLiteral("done");
        } catch (const Pop3Error &error) {
            seen = errorText(error);
        }
    }
    EXPECT_EQ(seen, c.expected);
    // Checked for error texts too, so no error message may repeat the password.
    EXPECT_FALSE(seen.contains(Password));
    // The transcript must be played out with nothing left over or unexpected; finish() reports any
    // such problems as a list of lines.
    EXPECT_EQ(server.finish(), QStringList());
}

// gtest uses each case's name as the test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Transcripts, Pop3ClientTest, ::testing::ValuesIn(clientCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Pop3ClientConnectTest, UnreachableServerNamesHostAndPort)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server right after leaves a known port
    // that nobody listens on.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    Pop3Client client;
    try {
        client.connectToServer(QStringLiteral("127.0.0.1"), port);
        // Reached only if connecting did not throw.
        FAIL() << "connected to a closed port";
    } catch (const Pop3Error &error) {
        EXPECT_EQ(error.kind(), NetError::Kind::ConnectFailed);
        // The message must name both the host and the port, followed by the socket's own error
        // text.
        EXPECT_EQ(error.text(), QStringLiteral("cannot connect to 127.0.0.1:%1: Connection refused").arg(port));
    }
    // A failed connect leaves the client disconnected.
    EXPECT_FALSE(client.isConnected());
}

// The collector talks to servers from a thread of its own: the client must need nothing of
// the thread that created it but that thread itself.
TEST(Pop3ClientThreadTest, WorksOnAWorkerThread)
{
    nettest::ScriptedServer server(session({"C: STAT", "S: +OK 2 300", "C: QUIT", "S: +OK"}));
    QString seen;
    // The client is built, used and destroyed inside the worker thread, so nothing of it touches
    // the test's main thread.
    std::thread worker([&] {
        Pop3Client client;
        try {
            client.connectToServer(QStringLiteral("127.0.0.1"), server.port());
            client.login(User, Password);
            seen = statText(client);
            client.quit();
        } catch (const Pop3Error &error) {
            seen = errorText(error);
        }
    });
    // seen is written only by the worker; joining before reading it makes that write visible here.
    worker.join();
    EXPECT_EQ(seen, QStringLiteral("2 300"));
    EXPECT_EQ(server.finish(), QStringList());
}

} // namespace
