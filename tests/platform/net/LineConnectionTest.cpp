#include "platform/net/LineConnection.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"
#include "platform/os/HangingHostResolver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

using namespace net;
using nettest::bracketed;

namespace {

struct ConnectionCase {
    const char *name;
    QList<QByteArray> transcript;
    std::function<QString(LineConnection &)> run;
    QString expected;
    // The positional settings in the tables show the order of the members. It is connect time-out,
    // read time-out, line cap, stop request, a fifth member always left empty here, greeting
    // time-out and answer deadline.
    ConnectionSettings settings = {};
};

void PrintTo(const ConnectionCase &c, std::ostream *out)
{
    *out << c.name;
}

// Reads count lines in turn. A NetError escapes to the caller and the lines read before it are
// lost. For example, ClosedByTheServer reads one line, fails on the second, and its result is only
// the error string.
QList<QByteArray> readLines(LineConnection &connection, int count, LineEnd lineEnd)
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines.append(connection.readLine(lineEnd));
    return lines;
}

// Strip accepts CRLF and bare LF alike and turns an empty line into an empty result; Keep returns
// each line end as it was received.
const ConnectionCase connectionCases[] = {
    {"StripsLineEnds", {"R: a\r\nb\n\r\nlast\r\n"},
     [](LineConnection &c) { return bracketed(readLines(c, 4, LineEnd::Strip)); }, "[a][b][][last]"},
    {"KeepsLineEndsAsReceived", {"R: a\r\nb\n\r\n"},
     [](LineConnection &c) { return bracketed(readLines(c, 3, LineEnd::Keep)); }, "[a\r\n][b\n][\r\n]"},
    {"WritesLinesWithCrLf", {"C: first", "C: second", "S: +OK"},
     [](LineConnection &c) {
         c.writeLine("first");
         c.writeLine("second");
         // The server answers only after it has seen both lines, so reading "+OK" shows that both
         // writes went out.
         return QString::fromUtf8(c.readLine());
     },
     "+OK"},
    {"RefusesALineBreakAndStaysOpen", {"C: after"},
     [](LineConnection &c) {
         // Every one of these lines holds a CR or an LF. writeLine refuses each with BadLine, and
         // the catch lets the loop go on, so the connection must still be open to send "after".
         for (const QByteArray &line : {QByteArray("PASS x\r\nDELE 1"), QByteArray("a\rb"), QByteArray("a\n")}) {
             try {
                 c.writeLine(line);
             } catch (const NetError &error) {
                 // Any other kind is rethrown and becomes the case's result string.
                 if (error.kind() != NetError::Kind::BadLine)
                     throw;
             }
         }
         c.writeLine("after");
         return QStringLiteral("open %1").arg(c.isOpen());
     },
     "open 1"},
    {"ReadsWhatCameBeforeTheClose", {"S: last words", "CLOSE"},
     [](LineConnection &c) { return bracketed(readLines(c, 1, LineEnd::Strip)); }, "[last words]"},
    {"ClosedByTheServer", {"S: last words", "CLOSE"},
     [](LineConnection &c) { return bracketed(readLines(c, 2, LineEnd::Strip)); },
     "Closed: connection closed by the server, open 0"},
    {"ClosedInTheMiddleOfALine", {"R: half a li", "CLOSE"},
     [](LineConnection &c) { return bracketed(readLines(c, 1, LineEnd::Strip)); },
     "Closed: connection closed by the server, open 0"},
    {"TimesOut", {"R: no line end", "STALL"},
     [](LineConnection &c) { return bracketed(readLines(c, 1, LineEnd::Strip)); },
     "TimedOut: timed out after 150 ms waiting for the server, open 0", {30000, 150, 64, {}, {}}},
    {"OverlongLine", {"S: ok", "R: " + QByteArray(65, 'x') + "\r\n", "STALL"},
     [](LineConnection &c) { return bracketed(readLines(c, 2, LineEnd::Strip)); },
     "LineTooLong: the server sent a line longer than 64 bytes, open 0", {30000, 5000, 64, {}, {}}},
    // A stop request ends a blocked read long before its time-out, but not an answer that
    // is on its way.
    {"StopEndsABlockedRead", {"R: no line end", "STALL"},
     [](LineConnection &c) { return bracketed(readLines(c, 1, LineEnd::Strip)); },
     "Stopped: stopped while waiting for the server, open 0", {30000, 60000, 64, [] { return true; }, {}}},
    {"AnswerOnItsWayArrivesAfterAStop", {"S: +OK bye"},
     [](LineConnection &c) { return bracketed(readLines(c, 1, LineEnd::Strip)); }, "[+OK bye]",
     {30000, 60000, 64, [] { return true; }, {}}},
    {"LongLinesInPieces", {"R: " + QByteArray(150, 'x') + "\r\nshort\n"},
     [](LineConnection &c) {
         QList<QByteArray> pieces;
         // Reads at least four pieces and stops at the first one after that which ends in LF. With
         // a cap of 64, the 150-byte run of x arrives as 64, 64 and then 22 bytes plus CRLF, which
         // is 24, followed by "short\n".
         while (pieces.isEmpty() || !pieces.last().endsWith("\n") || pieces.size() < 4)
             pieces.append(c.readPiece());
         // The first piece is cut to three bytes so the result string stays short.
         return bracketed({pieces[0].left(3) + "...", QByteArray::number(pieces[0].size()),
                           QByteArray::number(pieces[1].size()), QByteArray::number(pieces[2].size()), pieces[3]});
     },
     "[xxx...][64][64][24][short\n]", {30000, 5000, 64, {}, {}}},
    // Bytes that keep coming, each well within the read time-out: the greeting's time-out,
    // and the deadline of the answer to a line sent, end them.
    {"GreetingTricklingIn", {"DRIP: +OK"},
     [](LineConnection &c) { return bracketed(readLines(c, 1, LineEnd::Strip)); },
     "TimedOut: the server sent no greeting within 300 ms, open 0", {30000, 5000, 64, {}, {}, 300, 60000}},
    {"AnswerTricklingIn", {"S: +OK hello", "C: STAT", "DRIP: +OK"},
     [](LineConnection &c) {
         // Reads the greeting first, so that the 300 ms deadline applies to the answer to STAT and
         // not to the greeting.
         c.readLine();
         c.writeLine("STAT");
         return bracketed(readLines(c, 1, LineEnd::Strip));
     },
     "DeadlinePassed: the server took longer than 300 ms in all over one answer, open 0",
     {30000, 5000, 64, {}, {}, 60000, 300}},
    {"ReadAfterAFailureIsRefused", {"CLOSE"},
     [](LineConnection &c) {
         try {
             // This read fails on the server's close; the second read below must be refused at
             // once with "not connected to a server".
             c.readLine();
         } catch (const NetError &) {
         }
         return bracketed(readLines(c, 1, LineEnd::Strip));
     },
     "Closed: not connected to a server, open 0"},
};

class LineConnectionTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(LineConnectionTest, FollowsTheTranscript)
{
    const ConnectionCase &c = GetParam();
    // The server outlives the connection's scope, so the connection is destroyed before finish
    // checks the transcript.
    nettest::ScriptedServer server(c.transcript);
    QString seen;
    {
        LineConnection connection(c.settings);
        try {
            connection.open(QStringLiteral("127.0.0.1"), server.port());
            seen = c.run(connection);
        } catch (const NetError &error) {
            // arg on the bool prints 1 or 0, which shows whether the error left the connection
            // closed.
            seen = QStringLiteral("%1: %2, open %3")
                       .arg(nettest::kindName(error.kind()), error.text())
                       .arg(connection.isOpen());
        }
    }
    EXPECT_EQ(seen, c.expected);
    // An empty list from finish means every scripted step happened as written.
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transcripts, LineConnectionTest, ::testing::ValuesIn(connectionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LineConnectionStateTest, ReadWithoutOpenIsRefused)
{
    LineConnection connection;
    EXPECT_FALSE(connection.isOpen());
    try {
        // readLine before open must throw Closed rather than wait.
        connection.readLine();
        FAIL() << "read without a connection";
    } catch (const NetError &error) {
        EXPECT_EQ(error.kind(), NetError::Kind::Closed);
        EXPECT_EQ(error.text(), QStringLiteral("not connected to a server"));
    }
}

// A listener whose accept queue is full: the system drops further connection requests, so a
// connect to it hangs as one to a host that does not answer.
class SilentListener {
public:
    SilentListener()
    {
        // Keeps the accept queue as short as the system allows, so that a few filler connects can
        // fill it.
        m_server.setListenBacklogSize(0);
        // If listen fails, serverPort stays 0, which the test asserts against before it connects.
        if (!m_server.listen(QHostAddress::LocalHost))
            return;
        // Fill the queue; nobody accepts.
        for (int i = 0; i < QueueFillers; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
            // Each filler waits at most 200 ms, and the result of the wait is ignored; a filler is
            // kept whether or not it connected.
            filler->waitForConnected(200);
            m_fillers.push_back(std::move(filler));
        }
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    static constexpr int QueueFillers = 4;
    QTcpServer m_server;
    // The fillers live as long as the listener, because closing them would free the queue slots
    // again.
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

struct HangingConnectCase {
    const char *name;
    ConnectionSettings settings;
    NetError::Kind kind;
    QString text; // %1: the port
};

class HangingConnectTest : public ::testing::TestWithParam<HangingConnectCase> {};

TEST_P(HangingConnectTest, EndsByTheStopRequestOrItsTimeOut)
{
    const HangingConnectCase &c = GetParam();
    SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    LineConnection connection(c.settings);
    // The 2 s bound is far below the 60 s time-outs, so only the stop request or the 300 ms
    // connect time-out can end the wait in time.
    QElapsedTimer waited;
    waited.start();
    try {
        connection.open(QStringLiteral("127.0.0.1"), listener.port());
        FAIL() << "connected to a listener that accepts nothing";
    } catch (const NetError &error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.text(), c.text.arg(listener.port()));
    }
    EXPECT_LT(waited.elapsed(), 2000);
    EXPECT_FALSE(connection.isOpen());
}

// A stop predicate that is always true must give Stopped, despite 60 s time-outs. A 300 ms connect
// time-out must give ConnectFailed, with the time in the text.
INSTANTIATE_TEST_SUITE_P(
    Connects, HangingConnectTest,
    ::testing::Values(
        HangingConnectCase{"StopRequest", {60000, 60000, 64, [] { return true; }, {}}, NetError::Kind::Stopped,
                           QStringLiteral("stopped while connecting to 127.0.0.1:%1")},
        HangingConnectCase{"TimeOut", {300, 60000, 64, {}, {}}, NetError::Kind::ConnectFailed,
                           QStringLiteral("cannot connect to 127.0.0.1:%1: timed out after 300 ms")}),
    [](const auto &info) { return std::string(info.param.name); });

// A server that takes the connection and never answers the TLS handshake holds the client
// no longer than the stop request or the connect time-out allow.
class HangingHandshakeTest : public ::testing::TestWithParam<HangingConnectCase> {};

TEST_P(HangingHandshakeTest, EndsByTheStopRequestOrItsTimeOut)
{
    const HangingConnectCase &c = GetParam();
    nettest::ScriptedServer server({"STALL"});
    LineConnection connection(c.settings);
    // open succeeds because the scripted server accepts the connection; only the handshake hangs,
    // since the server's only step is STALL.
    connection.open(QStringLiteral("127.0.0.1"), server.port());
    QElapsedTimer waited;
    // The timer starts after open, so only the handshake is timed.
    waited.start();
    try {
        connection.startTls();
        FAIL() << "a handshake nobody answered succeeded";
    } catch (const NetError &error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.text(), c.text.arg(server.port()));
    }
    EXPECT_LT(waited.elapsed(), 2000);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(connection.isEncrypted());
}

// Here the stop case reports waiting for the server, and the time-out gives TimedOut, not the
// ConnectFailed of a plain connect.
INSTANTIATE_TEST_SUITE_P(
    Handshakes, HangingHandshakeTest,
    ::testing::Values(
        HangingConnectCase{"StopRequest", {60000, 60000, 64, [] { return true; }, {}}, NetError::Kind::Stopped,
                           QStringLiteral("stopped while waiting for the server")},
        HangingConnectCase{"TimeOut", {300, 60000, 64, {}, {}}, NetError::Kind::TimedOut,
                           QStringLiteral("the TLS handshake with 127.0.0.1:%1 timed out after 300 ms")}),
    [](const auto &info) { return std::string(info.param.name); });

// A host name whose lookup hangs holds the connect no longer than the stop request or the
// connect time-out allow: open() returns while the resolver still hangs.
class HangingLookupTest : public ::testing::TestWithParam<HangingConnectCase> {};

TEST_P(HangingLookupTest, EndsByTheStopRequestOrItsTimeOut)
{
    const HangingConnectCase &c = GetParam();
    // While this object exists and is not released, host name lookups hang. released() staying
    // false below shows that open returned while the lookup still hung.
    os::HangingHostResolver resolver;
    LineConnection connection(c.settings);
    try {
        connection.open(QStringLiteral("hung.example"), 110);
        FAIL() << "connected while the lookup hangs";
    } catch (const NetError &error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.text(), c.text);
    }
    EXPECT_FALSE(resolver.released());
    EXPECT_FALSE(connection.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, HangingLookupTest,
    ::testing::Values(
        HangingConnectCase{"StopRequest", {60000, 60000, 64, [] { return true; }, {}}, NetError::Kind::Stopped,
                           QStringLiteral("stopped while connecting to hung.example:110")},
        HangingConnectCase{"TimeOut", {300, 60000, 64, {}, {}}, NetError::Kind::ConnectFailed,
                           QStringLiteral("cannot connect to hung.example:110: timed out after 300 ms")}),
    [](const auto &info) { return std::string(info.param.name); });

// A name goes through the resolver in place and the connect goes on with what it found.
TEST(HostLookupTest, ConnectsToTheAddressTheResolverFound)
{
    nettest::ScriptedServer server({"S: +OK ready"});
    os::HangingHostResolver resolver;
    // Releasing the resolver lets the lookup finish; the name then leads to the scripted server,
    // whose greeting must be the first line read.
    resolver.release();
    LineConnection connection;
    connection.open(QStringLiteral("mail.example"), server.port());
    EXPECT_EQ(connection.readLine(), QByteArray("+OK ready"));
}

} // namespace
