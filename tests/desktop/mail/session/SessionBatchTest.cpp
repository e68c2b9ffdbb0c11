#include "desktop/mail/session/TPOP3Send.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using desktop::MailboxStep;
using desktop::TPOP3Send;
using nettest::bracketed;

// Named, so that its helpers do not meet the session tests' in one unity build.
namespace sessionbatch {

QList<QByteArray> loggedIn(const QList<QByteArray> &steps)
{
    return QList<QByteArray>{"S: +OK POP3 ready", "C: USER bob", "S: +OK", "C: PASS pw", "S: +OK Logged in."} + steps;
}

// The CAPA a batch asks after the login, answered with the given capabilities.
QList<QByteArray> capa(const QList<QByteArray> &capabilities)
{
    QList<QByteArray> steps{"C: CAPA", "S: +OK Capability list follows"};
    for (const QByteArray &capability : capabilities)
        steps.append("S: " + capability);
    steps.append("S: .");
    return steps;
}

const QList<QByteArray> Pipelining = capa({"TOP", "UIDL", "PIPELINING"});
const QList<QByteArray> NoPipelining = capa({"TOP", "UIDL"});

const QList<MailboxStep> ThreeHeaders{MailboxStep::top(1, 0, 120), MailboxStep::top(2, 0), MailboxStep::top(3, 0, 90)};
const QList<MailboxStep> TwoDeletions{MailboxStep::stat(), MailboxStep::dele(1), MailboxStep::stat(),
                                      MailboxStep::dele(2)};

// What the caller sees of one step: its position, result, ResultString and the results the
// lone operation fills (the lines for Top, the counts for Stat).
QString seenStep(const TPOP3Send &session, const MailboxStep &step, int index, bool ok)
{
    QString text = QStringLiteral("%1 %2 %3").arg(index).arg(ok ? "true" : "false", session.ResultString());
    if (step.kind == MailboxStep::Kind::Top || step.kind == MailboxStep::Kind::List
        || step.kind == MailboxStep::Kind::Uidl)
        text += QStringLiteral(" lines ") + bracketed(session.FullResult());
    if (step.kind == MailboxStep::Kind::Stat)
        text += QStringLiteral(" count %1 size %2").arg(session.StatCount()).arg(session.StatSize());
    return text;
}

// A session for the scripted server's account "bob", not yet logged in.
std::unique_ptr<TPOP3Send> sessionFor(const nettest::ScriptedServer &server, int timeoutMs)
{
    auto session = std::make_unique<TPOP3Send>();
    session->Host = QStringLiteral("127.0.0.1");
    session->Port = QString::number(server.port());
    session->Username = QStringLiteral("bob");
    session->Password = QStringLiteral("pw");
    session->Timeout = timeoutMs;
    return session;
}

struct BatchCase {
    const char *name;
    QList<QByteArray> transcript;  // after the login
    QList<MailboxStep> steps;
    QStringList expected;          // one entry per step handed over, in order
    bool pipelining = true;
    // A group holds 32 MiB of headers at most: a cap of 16 MiB makes groups of two.
    qsizetype headerCapBytes = desktop::SessionHeaderCapBytes;
};

void PrintTo(const BatchCase &c, std::ostream *out)
{
    *out << c.name;
}

const QStringList threeHeadersSeen{
    "0 true +OK lines [Subject: one][]",
    "1 true +OK lines [Subject: two][]",
    "2 true +OK lines [Subject: three][]",
};

// The commands of the three headers pipelined, closed by the checkpoint (LIST of the last
// message, whose answer proves that the answers before it are their commands').
const QList<QByteArray> threeHeadersSent{"C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0", "C: LIST 3"};

// A server that waits for all three commands before it answers: only a pipelining client
// gets through (one waiting for each answer would time out).
const QList<QByteArray> threeHeadersAhead = Pipelining + threeHeadersSent
    + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .",
                        "S: +OK", "S: Subject: two", "S: ", "S: .",
                        "S: +OK", "S: Subject: three", "S: ", "S: .", "S: +OK 3 90"};

const QList<QByteArray> threeHeadersInTurn{"C: TOP 1 0", "S: +OK", "S: Subject: one", "S: ", "S: .",
                                           "C: TOP 2 0", "S: +OK", "S: Subject: two", "S: ", "S: .",
                                           "C: TOP 3 0", "S: +OK", "S: Subject: three", "S: ", "S: ."};

const QStringList closedAfterFirstSeen{
    "0 true +OK lines [Subject: one][]",
    "1 false connection closed by the server lines ",
    "2 false not connected to a server lines ",
};

// Why the first step not handed over fails when the batch breaks after answers were read
// that nothing proved yet: those answers are not taken.
QString windowBroke(const char *reason)
{
    return QStringLiteral("%1; the answers read since the last proof of step are not taken, since one of them may "
                          "answer another command")
        .arg(QLatin1String(reason));
}

const QList<MailboxStep> FourHeaders = ThreeHeaders + QList<MailboxStep>{MailboxStep::top(4, 0)};
// In groups of two: a checkpoint after the second and the fourth (sizes not listed: only the
// number is compared).
const QList<QByteArray> fourHeadersSent{"C: TOP 1 0", "C: TOP 2 0", "C: LIST 2", "C: TOP 3 0", "C: TOP 4 0", "C: LIST 4"};

const BatchCase batchCases[] = {
    {"PipelinedWhenTheServerOffersIt", threeHeadersAhead, ThreeHeaders, threeHeadersSeen},
    {"OneAtATimeWithoutPipeliningInCapa", NoPipelining + threeHeadersInTurn, ThreeHeaders, threeHeadersSeen},
    {"OneAtATimeWhenCapaIsRefused",
     QList<QByteArray>{"C: CAPA", "S: -ERR unknown command"} + threeHeadersInTurn, ThreeHeaders, threeHeadersSeen},
    {"PipeliningOffAsksNoCapa", threeHeadersInTurn, ThreeHeaders, threeHeadersSeen, false},
    {"RefusedTopInTheMiddleIsAnAnswerLikeAnother",
     Pipelining + threeHeadersSent
         + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .", "S: -ERR no such message",
                             "S: +OK", "S: Subject: three", "S: ", "S: .", "S: +OK 3 90"},
     ThreeHeaders,
     {"0 true +OK lines [Subject: one][]", "1 false -ERR no such message lines ",
      "2 true +OK lines [Subject: three][]"}},
    // One at a time every answer read is its command's; in a pipelined window an answer
    // is only known to be its command's once the whole window has come.
    {"ClosedMidBatchPipelinedTakesNothingOfTheWindow",
     Pipelining + QList<QByteArray>{"C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0",
                                    "S: +OK", "S: Subject: one", "S: ", "S: .",
                                    "S: +OK", "R: Subject: tw", "CLOSE"},
     ThreeHeaders,
     {"0 false " + windowBroke("connection closed by the server") + " lines ",
      "1 false not connected to a server lines ", "2 false not connected to a server lines "}},
    {"ClosedMidBatchOneAtATime",
     NoPipelining + QList<QByteArray>{"C: TOP 1 0", "S: +OK", "S: Subject: one", "S: ", "S: .",
                                      "C: TOP 2 0", "S: +OK", "R: Subject: tw", "CLOSE"},
     ThreeHeaders, closedAfterFirstSeen},
    {"AnswerOutOfProtocolEndsTheBatch",
     Pipelining + threeHeadersSent + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .", "S: * BYE"},
     ThreeHeaders,
     {"0 false " + windowBroke("unexpected answer from the server to TOP: * BYE") + " lines ",
      "1 false not connected to a server lines ", "2 false not connected to a server lines "}},
    // The server leaves TOP 2 unanswered: its answer to TOP 3 would be taken for message 2's
    // header, and the checkpoint's for message 3's status. The last read finds nothing and
    // times out: no header of the group is handed over, and the connection is closed.
    {"UnansweredTopInAWindowTakesNoneOfItsAnswers",
     Pipelining + threeHeadersSent
         + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .",
                             "S: +OK", "S: Subject: three", "S: ", "S: .", "S: +OK 3 90", "STALL"},
     ThreeHeaders,
     {"0 false " + windowBroke("timed out after 2000 ms waiting for the server") + " lines ",
      "1 false not connected to a server lines ", "2 false not connected to a server lines "}},
    // The server answers TOP 1 twice: every later answer falls one command behind, and the
    // checkpoint reads the third header's status line.
    {"TopAnsweredTwiceIsCaughtAtTheCheckpoint",
     Pipelining + threeHeadersSent
         + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .", "S: +OK", "S: Subject: one", "S: ", "S: .",
                             "S: +OK", "S: Subject: two", "S: ", "S: .", "S: +OK", "S: Subject: three", "S: ", "S: .",
                             "S: +OK 3 90"},
     ThreeHeaders,
     {"0 false " + windowBroke("the server's answers are out of step with the commands (LIST 3 was answered +OK)")
          + " lines ",
      "1 false not connected to a server lines ", "2 false not connected to a server lines "}},
    // Groups of two: every command goes out at once, a checkpoint closing each group, whose
    // headers are handed over at its answer; an answer missing in the second group takes
    // nothing of the first back.
    {"CheckpointsCloseGroupsOfHeaders",
     Pipelining + fourHeadersSent
         + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .",
                             "S: +OK", "S: Subject: two", "S: ", "S: .", "S: +OK 2 200",
                             "S: +OK", "S: Subject: three", "S: ", "S: .",
                             "S: +OK", "S: Subject: four", "S: ", "S: .", "S: +OK 4 300"},
     FourHeaders,
     threeHeadersSeen + QStringList{"3 true +OK lines [Subject: four][]"}, true, qsizetype(16) << 20},
    {"UnansweredTopInTheSecondGroup",
     Pipelining + fourHeadersSent
         + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .",
                             "S: +OK", "S: Subject: two", "S: ", "S: .", "S: +OK 2 200",
                             "S: +OK", "S: Subject: four", "S: ", "S: .", "S: +OK 4 300", "STALL"},
     FourHeaders,
     {"0 true +OK lines [Subject: one][]", "1 true +OK lines [Subject: two][]",
      "2 false " + windowBroke("timed out after 2000 ms waiting for the server") + " lines ",
      "3 false not connected to a server lines "},
     true, qsizetype(16) << 20},
    // The listings of a receive run: the sizes and the unique ids in one batch, each in its
    // FullResult; a server without UIDL refuses the second.
    {"ListingsPipelined",
     Pipelining + QList<QByteArray>{"C: LIST", "C: UIDL", "S: +OK 2 messages", "S: 1 120", "S: 2 90", "S: .",
                                    "S: +OK", "S: 1 whqtswO00WBw418f9t5JxYwZ", "S: 2 QhdPYR:00WBw1Ph7x7", "S: ."},
     {MailboxStep::list(2), MailboxStep::uidl(2)},
     {"0 true +OK 2 messages lines [1 120][2 90]",
      "1 true +OK lines [1 whqtswO00WBw418f9t5JxYwZ][2 QhdPYR:00WBw1Ph7x7]"}},
    {"UidlRefusedOneAtATime",
     NoPipelining + QList<QByteArray>{"C: LIST", "S: +OK", "S: 1 120", "S: .", "C: UIDL", "S: -ERR not here"},
     {MailboxStep::list(1), MailboxStep::uidl(1)},
     {"0 true +OK lines [1 120]", "1 false -ERR not here lines "}},
    {"StatAndDelePipelined",
     Pipelining + QList<QByteArray>{"C: STAT", "C: DELE 1", "C: STAT", "C: DELE 2",
                                    "S: +OK 2 320", "S: +OK message 1 deleted", "S: +OK 1 200",
                                    "S: -ERR message 2 already deleted"},
     TwoDeletions,
     {"0 true +OK 2 320 count 2 size 320", "1 true +OK message 1 deleted", "2 true +OK 1 200 count 1 size 200",
      "3 false -ERR message 2 already deleted"}},
    // The second DELE went out and got no answer: the server may or may not have done it,
    // and the caller must not take it as done; nor the first, whose answer came in the same
    // window (without QUIT no deletion takes effect anyway).
    {"DeleSentButNotAnsweredFails",
     Pipelining + QList<QByteArray>{"C: STAT", "C: DELE 1", "C: STAT", "C: DELE 2",
                                    "S: +OK 2 320", "S: +OK message 1 deleted", "CLOSE"},
     TwoDeletions,
     {"0 false " + windowBroke("connection closed by the server") + " count 0 size 0",
      "1 false not connected to a server", "2 false not connected to a server count 0 size 0",
      "3 false not connected to a server"}},
};

class SessionBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(SessionBatchTest, CallerSeesEachStepAsTheLoneOperationGivesIt)
{
    const BatchCase &c = GetParam();
    nettest::ScriptedServer server(loggedIn(c.transcript));
    std::unique_ptr<TPOP3Send> owned = sessionFor(server, 2000);
    TPOP3Send &session = *owned;
    session.Pipelining = c.pipelining;
    session.MaxHeaderBytes = c.headerCapBytes;
    ASSERT_TRUE(session.Login()) << session.ResultString().toStdString();
    QStringList seen;
    const int handed = session.Batch(c.steps, [&](int index, bool ok) {
        seen.append(seenStep(session, c.steps.at(index), index, ok));
    });
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(handed, seen.size());
    owned.reset();
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionBatchTest, ::testing::ValuesIn(batchCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An adapter replaces the operations; a batch runs them one at a time, in order.
class RecordingAdapter final : public TPOP3Send {
public:
    bool Stat() override
    {
        calls.append(QStringLiteral("Stat"));
        m_statCount = 7;
        return true;
    }
    bool Dele(int number) override
    {
        calls.append(QStringLiteral("Dele %1").arg(number));
        m_resultString = number == 1 ? QStringLiteral("deleted") : QStringLiteral("no such message");
        return number == 1;
    }
    bool Top(int number, int lines) override
    {
        calls.append(QStringLiteral("Top %1 %2").arg(number).arg(lines));
        m_fullResult = {"Subject: " + QByteArray::number(number)};
        return true;
    }

    QStringList calls;
};

TEST(SessionBatchAdapterTest, RunsTheAdaptersOperationsOneAtATime)
{
    RecordingAdapter adapter;
    const QList<MailboxStep> steps{MailboxStep::top(4, 0), MailboxStep::stat(), MailboxStep::dele(1),
                                   MailboxStep::dele(2)};
    QStringList seen;
    const int handed = adapter.Batch(steps, [&](int index, bool ok) {
        seen.append(QStringLiteral("after %1: ").arg(adapter.calls.join(u',')) + seenStep(adapter, steps[index], index, ok));
    });
    EXPECT_EQ(handed, 4);
    EXPECT_EQ(seen, (QStringList{
                        "after Top 4 0: 0 true  lines [Subject: 4]",
                        "after Top 4 0,Stat: 1 true  count 7 size 0",
                        "after Top 4 0,Stat,Dele 1: 2 true deleted",
                        "after Top 4 0,Stat,Dele 1,Dele 2: 3 false no such message",
                    }));
}

// Stop while a pipelined batch waits for the server: the wait ends within about a second and
// nothing of the window is handed over but its first step, which fails (whether or not the
// first answer had been read when the stop came).
TEST(SessionBatchStopTest, StopEndsAPipelinedBatchPromptly)
{
    nettest::ScriptedServer server(loggedIn(
        Pipelining + threeHeadersSent + QList<QByteArray>{"S: +OK", "S: Subject: one", "S: ", "S: .", "STALL"}));
    std::atomic<bool> stop{false};
    std::unique_ptr<TPOP3Send> owned = sessionFor(server, 60000);
    TPOP3Send &session = *owned;
    session.setStopRequest([&stop] { return stop.load(); });
    ASSERT_TRUE(session.Login());
    QElapsedTimer elapsed;
    // Stop comes while the batch waits for the stalled server (or before its first read: it
    // ends the same way); what is measured is how soon the batch ends after it.
    std::thread stopper([&] {
        QThread::msleep(200);
        elapsed.start();
        stop = true;
    });
    QStringList seen;
    const int handed = session.Batch(ThreeHeaders, [&](int index, bool ok) {
        seen.append(seenStep(session, ThreeHeaders.at(index), index, ok));
    });
    stopper.join();
    const qint64 stoppedAfterMs = elapsed.elapsed();
    EXPECT_EQ(handed, 1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().startsWith("0 false stopped while waiting for the server")) << seen.first().toStdString();
    EXPECT_TRUE(seen.first().endsWith(" lines ")) << "no line of an answer is given for the step";
    EXPECT_LT(stoppedAfterMs, 1500);
    owned.reset();
    server.finish();
}

} // namespace sessionbatch
