/*
 * Runs the SMTP client TSMTPSend against a scripted local server and checks what each call
 * reports. Each case gives the server's transcript, the calls to make after Login, and one
 * expected line per call, built by stepResult from success, ResultCode and ResultString. Every
 * case runs twice, with the server sending whole and byte by byte. The client is destroyed before
 * the server's finish() result is checked, which must be an empty list. A separate test covers a
 * refused connection and port 0.
 */
#include "platform/net/TSMTPSend.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <atomic>
#include <functional>

using net::TSMTPSend;
using nettest::ScriptedServer;

namespace {

// What the caller sees of one step: whether it succeeded, the reply code and the result text.
QString stepResult(const char *step, bool ok, const TSMTPSend &smtp)
{
    // Gives lines such as "Login ok 250 250 mx.example". The code appears twice because
    // ResultString holds the whole last reply line, code included. A failure that got no reply
    // shows code 0 and the client's own message.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(step), ok ? QStringLiteral("ok") : QStringLiteral("failed"))
        .arg(smtp.ResultCode())
        .arg(smtp.ResultString());
}

using Steps = std::function<QStringList(TSMTPSend &)>;

// In the transcript, S: lines are server replies, C: lines are what the client must send, and R:
// lines are raw bytes. CLOSE, STALL and DRIP: close the connection, hold it, or trickle bytes.
struct SendCase {
    const char *name;
    QList<QByteArray> transcript;
    Steps steps;  // after Login; not run when Login fails
    QStringList expected;
    // Wait limit for a reply; StalledReplyTimesOut lowers it to 300, which the failure reports as
    // "timed out after 300 ms".
    int timeoutMsecs = 5000;
    // Only StopEndsAStalledReply sets this, to a lambda reading StopWhileWaiting::requested.
    TSMTPSend::StopRequest stop = {};
    // Limit on one whole answer however slowly it arrives; ReplyTricklingInEndsAtItsDeadline sets
    // 1000, reported as "1 s", while its 5000 ms timeout is not what ends the wait.
    int answerDeadlineMsecs = net::ConnectionSettings::DefaultAnswerDeadlineMsecs;
};

void PrintTo(const SendCase &c, std::ostream *out)
{
    *out << c.name;
}

// The greeting and an accepted EHLO, followed by the given steps.
QList<QByteArray> smtpSession(const QList<QByteArray> &steps)
{
    // Every session built here logs in with the single-line EHLO reply "250 mx.example", which is
    // why such cases expect loggedIn first.
    return QList<QByteArray>{"S: 220 mx.example ESMTP", "C: EHLO client.test", "S: 250 mx.example"} + steps;
}

const QString loggedIn = QStringLiteral("Login ok 250 250 mx.example");

Steps logout()
{
    // Steps for cases that only log out after a successful Login.
    return [](TSMTPSend &s) { return QStringList{stepResult("Logout", s.Logout(), s)}; };
}

// Raises a process-wide flag for as long as the object lives. It is built inside the steps, after
// Login, so only the wait that follows sees a stop request, and the flag drops again when the
// steps return.
struct StopWhileWaiting {
    static inline std::atomic<bool> requested{false};
    StopWhileWaiting() { requested = true; }
    ~StopWhileWaiting() { requested = false; }
};

// EHLO refused with 502 or 500 falls back to HELO, but a 421 ends Login with no HELO sent. A
// greeting other than 220 fails Login even when its code means success. The client caps a reply at
// 200 lines or 65536 bytes, so 300 continuation lines fail. After a refused RCPT or DATA, the next
// MailFrom sends RSET first; no RSET follows a delivered message.
const SendCase sendCases[] = {
    // Greeting and hello
    {"EhloMultiLineReplyReadWhole",
     {"S: 220 mx.example ESMTP", "C: EHLO client.test", "S: 250-mx.example greets client.test", "S: 250-PIPELINING",
      "S: 250-SIZE 10240000", "S: 250 8BITMIME", "C: QUIT", "S: 221 Bye"},
     [](TSMTPSend &s) {
         // Read before Logout replaces the held reply; FullResult keeps every EHLO line while
         // ResultString shows only the last.
         const QString lines = nettest::bracketed(s.FullResult());
         return QStringList{lines, stepResult("Logout", s.Logout(), s)};
     },
     {"Login ok 250 250 8BITMIME", "[250-mx.example greets client.test][250-PIPELINING][250-SIZE 10240000][250 8BITMIME]",
      "Logout ok 221 221 Bye"}},
    {"EhloRefusedFallsBackToHelo",
     {"S: 220 old.example", "C: EHLO client.test", "S: 502 5.5.1 command not implemented", "C: HELO client.test",
      "S: 250 old.example", "C: QUIT", "S: 221 Bye"},
     logout(), {"Login ok 250 250 old.example", "Logout ok 221 221 Bye"}},
    {"EhloTemporaryFailureIsNoFallBack",
     {"S: 220 mx.example", "C: EHLO client.test", "S: 421 4.3.2 shutting down", "CLOSE"}, nullptr,
     {"Login failed 421 421 4.3.2 shutting down"}},
    {"HeloRefusedToo",
     {"S: 220 mx.example", "C: EHLO client.test", "S: 500 what?", "C: HELO client.test", "S: 501 go away", "CLOSE"},
     nullptr, {"Login failed 501 501 go away"}},
    {"GreetingRefused", {"S: 554 5.3.2 no service for you", "CLOSE"}, nullptr,
     {"Login failed 554 554 5.3.2 no service for you"}},
    {"GreetingOtherThan220", {"S: 250 hello", "CLOSE"}, nullptr, {"Login failed 250 250 hello"}},
    {"GreetingMultiLine", {"S: 220-mx.example", "S: 220 welcome", "C: EHLO client.test", "S: 250 ok", "C: QUIT",
      "S: 221 Bye"}, logout(), {"Login ok 250 250 ok", "Logout ok 221 221 Bye"}},
    {"GreetingOfAnotherProtocol", {"S: +OK POP3 ready", "STALL"}, nullptr,
     {"Login failed 0 unexpected reply from the server: +OK POP3 ready"}},
    {"ClosedMidReply", {"S: 220 mx.example", "C: EHLO client.test", "R: 250-mx.example\r\n250-SIZE", "CLOSE"}, nullptr,
     {"Login failed 0 connection closed by the server"}},
    {"EndlessReplyStopsAtItsCap",
     {"S: 220 mx.example", "C: EHLO client.test", "R: " + QByteArray("250-X\r\n").repeated(300), "STALL"}, nullptr,
     {"Login failed 0 the server sent a reply of more than 200 lines or 65536 bytes"}},

    // Envelope and message
    {"TwoRecipientsOneRefused",
     smtpSession({"C: MAIL FROM:<me@example.org>", "S: 250 2.1.0 Ok", "C: RCPT TO:<a@example.net>", "S: 250 2.1.5 Ok",
              "C: RCPT TO:<gone@example.net>", "S: 550 5.1.1 <gone@example.net>: user unknown",
              "C: DATA", "S: 354 End data with <CR><LF>.<CR><LF>", "C: Subject: hi", "C: ", "C: ..dot",
              "C: last", "C: .", "S: 250 2.0.0 Ok: queued as 12345", "C: QUIT", "S: 221 2.0.0 Bye"}),
     [](TSMTPSend &s) {
         // MailData gets bare LFs mixed with CRLF and a line starting with a dot; the transcript
         // expects CRLF lines, the dot doubled, an empty line kept and a lone "." at the end. The
         // refused second recipient does not stop DATA for the accepted one.
         return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("MailTo", s.MailTo(QStringLiteral("a@example.net")), s),
                            stepResult("MailTo", s.MailTo(QStringLiteral("gone@example.net")), s),
                            stepResult("MailData", s.MailData("Subject: hi\n\n.dot\r\nlast"), s),
                            stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailFrom ok 250 250 2.1.0 Ok", "MailTo ok 250 250 2.1.5 Ok",
      "MailTo failed 550 550 5.1.1 <gone@example.net>: user unknown", "MailData ok 250 250 2.0.0 Ok: queued as 12345",
      "Logout ok 221 221 2.0.0 Bye"}},
    // Each message its own transaction: one that was not sent is reset before the next.
    {"RefusedRecipientIsResetBeforeTheNextMessage",
     smtpSession({"C: MAIL FROM:<me@example.org>", "S: 250 Ok", "C: RCPT TO:<gone@example.net>",
                  "S: 550 5.1.1 user unknown", "C: RSET", "S: 250 2.0.0 Ok", "C: MAIL FROM:<me@example.org>",
                  "S: 250 Ok", "C: RCPT TO:<a@example.net>", "S: 250 Ok", "C: DATA", "S: 354 go ahead", "C: x",
                  "C: .", "S: 250 queued as 1", "C: MAIL FROM:<me@example.org>", "S: 250 Ok", "C: QUIT",
                  "S: 221 Bye"}),
     [](TSMTPSend &s) {
         // The first transaction fails at RCPT, so RSET precedes the second MAIL FROM; the third
         // MailFrom follows a delivered message and goes out without one.
         return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("MailTo", s.MailTo(QStringLiteral("gone@example.net")), s),
                            stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("MailTo", s.MailTo(QStringLiteral("a@example.net")), s),
                            stepResult("MailData", s.MailData("x"), s),
                            stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailFrom ok 250 250 Ok", "MailTo failed 550 550 5.1.1 user unknown", "MailFrom ok 250 250 Ok",
      "MailTo ok 250 250 Ok", "MailData ok 250 250 queued as 1", "MailFrom ok 250 250 Ok", "Logout ok 221 221 Bye"}},
    {"RefusedDataIsResetBeforeTheNextMessage",
     smtpSession({"C: MAIL FROM:<me@example.org>", "S: 250 Ok", "C: DATA", "S: 554 5.5.1 no valid recipients",
                  "C: RSET", "S: 421 4.3.2 closing", "C: QUIT", "S: 221 Bye"}),
     [](TSMTPSend &s) {
         // The RSET before the second MailFrom gets 421, so that MailFrom reports the 421 and no
         // MAIL FROM is sent; Logout still gets its 221.
         return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("MailData", s.MailData("x"), s),
                            stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailFrom ok 250 250 Ok", "MailData failed 554 554 5.5.1 no valid recipients",
      "MailFrom failed 421 421 4.3.2 closing", "Logout ok 221 221 Bye"}},
    {"ReplyTextWithControlCharactersIsShownWithoutThem",
     smtpSession({"C: MAIL FROM:<me@example.org>", "R: 553 5.7.1 no\rFAKE \x1b[31mred\r\n", "C: QUIT", "S: 221 Bye"}),
     [](TSMTPSend &s) {
         // The lone CR and the escape byte come back as U+FFFD, and the lone CR does not end the
         // reply line; only the CRLF does.
         return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, QStringLiteral("MailFrom failed 553 553 5.7.1 no\uFFFDFAKE \uFFFD[31mred"), "Logout ok 221 221 Bye"}},
    {"SenderRefusedLeavesTheConnectionUsable",
     smtpSession({"C: MAIL FROM:<spam@example.org>", "S: 553 5.7.1 sender rejected", "C: MAIL FROM:<me@example.org>",
              "S: 250 Ok", "C: QUIT", "S: 221 Bye"}),
     [](TSMTPSend &s) {
         return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("spam@example.org")), s),
                            stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s),
                            stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailFrom failed 553 553 5.7.1 sender rejected", "MailFrom ok 250 250 Ok", "Logout ok 221 221 Bye"}},
    {"DataRefusedSendsNoMessage",
     smtpSession({"C: DATA", "S: 554 5.5.1 no valid recipients", "C: QUIT", "S: 221 Bye"}),
     [](TSMTPSend &s) {
         // After the refused DATA no message lines go out; the transcript goes straight to QUIT.
         return QStringList{stepResult("MailData", s.MailData("Subject: hi\r\n"), s), stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailData failed 554 554 5.5.1 no valid recipients", "Logout ok 221 221 Bye"}},
    {"MessageRefusedAfterItsEnd",
     smtpSession({"C: DATA", "S: 354 go ahead", "C: x", "C: .", "S: 552-5.3.4 message too big", "S: 552 5.3.4 for us",
              "C: QUIT", "S: 221 Bye"}),
     [](TSMTPSend &s) {
         // Both lines of the 552 reply stay in FullResult; code and ResultString come from the
         // last line.
         const QString data = stepResult("MailData", s.MailData("x"), s);
         return QStringList{data, nettest::bracketed(s.FullResult()), stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailData failed 552 552 5.3.4 for us", "[552-5.3.4 message too big][552 5.3.4 for us]",
      "Logout ok 221 221 Bye"}},
    {"AddressWithALineBreakIsNeverSent", smtpSession({"C: QUIT", "S: 221 Bye"}),
     [](TSMTPSend &s) {
         // The address holds CRLF, so MailTo fails with code 0 before sending anything; no RCPT
         // appears in the transcript.
         return QStringList{stepResult("MailTo", s.MailTo(QStringLiteral("a@example.net>\r\nRCPT TO:<b@example.net")), s),
                            stepResult("Logout", s.Logout(), s)};
     },
     {loggedIn, "MailTo failed 0 a line to send holds a line break", "Logout ok 221 221 Bye"}},
    {"QuitRefusedStillCloses", smtpSession({"C: QUIT", "S: 500 what?"}),
     [](TSMTPSend &s) {
         // After a refused QUIT the client is disconnected anyway, so the next MailFrom fails
         // without a server reply.
         const QString quit = stepResult("Logout", s.Logout(), s);
         return QStringList{quit, stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s)};
     },
     {loggedIn, "Logout failed 500 500 what?", "MailFrom failed 0 not connected to a server"}},

    // Stalled servers
    {"StalledReplyTimesOut", smtpSession({"C: MAIL FROM:<me@example.org>", "STALL"}),
     [](TSMTPSend &s) { return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s)}; },
     {loggedIn, "MailFrom failed 0 timed out after 300 ms waiting for the server"}, 300},
    {"ReplyTricklingInEndsAtItsDeadline", smtpSession({"C: MAIL FROM:<me@example.org>", "DRIP: 250-x\r\n"}),
     [](TSMTPSend &s) { return QStringList{stepResult("MailFrom", s.MailFrom(QStringLiteral("me@example.org")), s)}; },
     {loggedIn, "MailFrom failed 0 the server took longer than 1 s in all over one answer"}, 5000, {}, 1000},
    {"StopEndsAStalledReply", smtpSession({"C: RCPT TO:<a@example.net>", "STALL"}),
     [](TSMTPSend &s) {
         // Alive only while MailTo waits; the 60000 ms timeout is far longer, so the stop request
         // is what ends the wait.
         const StopWhileWaiting stop;
         return QStringList{stepResult("MailTo", s.MailTo(QStringLiteral("a@example.net")), s)};
     },
     {loggedIn, "MailTo failed 0 stopped while waiting for the server"}, 60000,
     [] { return StopWhileWaiting::requested.load(); }},
};

class TSMTPSendTest : public ::testing::TestWithParam<std::tuple<SendCase, ScriptedServer::Delivery>> {};

TEST_P(TSMTPSendTest, FollowsTheTranscript)
{
    const auto &[c, delivery] = GetParam();
    ScriptedServer server(c.transcript, delivery);
    QStringList steps;
    {
        // Scoped so the client is destroyed before the server's finish() result is checked.
        TSMTPSend smtp;
        smtp.TargetHost = QStringLiteral("127.0.0.1");
        smtp.TargetPort = server.port();
        smtp.SystemName = QStringLiteral("client.test");
        smtp.Timeout = c.timeoutMsecs;
        smtp.AnswerDeadline = c.answerDeadlineMsecs;
        smtp.setStopRequest(c.stop);
        const bool loggedIn = smtp.Login();
        steps.append(stepResult("Login", loggedIn, smtp));
        // Cases with null steps end after Login, and a failed Login skips any steps.
        if (loggedIn && c.steps)
            steps += c.steps(smtp);
    }
    EXPECT_EQ(steps, c.expected);
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transcripts, TSMTPSendTest,
                         ::testing::Combine(::testing::ValuesIn(sendCases),
                                            ::testing::Values(ScriptedServer::Delivery::Whole,
                                                              ScriptedServer::Delivery::ByteByByte)),
                         [](const auto &info) {
                             // Appends the delivery mode so the two runs of a case get distinct
                             // names.
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) == ScriptedServer::Delivery::Whole ? "_Whole"
                                                                                               : "_ByteByByte");
                         });

TEST(TSMTPSendConnectTest, UnreachableServerAndBadPortFailWithoutAReply)
{
    // Listening on port 0 takes a free port; closing it again leaves a known port that refuses
    // connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    TSMTPSend smtp;
    smtp.TargetHost = QStringLiteral("127.0.0.1");
    smtp.TargetPort = port;
    EXPECT_EQ(stepResult("Login", smtp.Login(), smtp),
              QStringLiteral("Login failed 0 cannot connect to 127.0.0.1:%1: Connection refused").arg(port));
    // The failed Login leaves no connection, so MailFrom fails at once with code 0.
    EXPECT_EQ(stepResult("MailFrom", smtp.MailFrom(QStringLiteral("me@example.org")), smtp),
              QStringLiteral("MailFrom failed 0 not connected to a server"));
    // Port 0 fails with its own message rather than a connection error.
    smtp.TargetPort = 0;
    EXPECT_EQ(stepResult("Login", smtp.Login(), smtp), QStringLiteral("Login failed 0 0 is not a port"));
}

} // namespace
