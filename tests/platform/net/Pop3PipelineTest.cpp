#include "platform/net/Pop3Pipeline.h"

#include "platform/net/Pop3Client.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace net;

namespace {

// ---- The window's accounting ----

struct WindowCase {
    const char *name;
    bool pipelining;
    QList<QPair<qint64, qint64>> inFlight;  // command bytes, expected answer bytes
    qint64 commandBytes;
    qint64 answerBytes;
    bool admitted;
};

void PrintTo(const WindowCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr Pop3PipelineLimits SmallLimits{100, 1000};

const WindowCase windowCases[] = {
    {"EmptyWindowTakesAnything", true, {}, 5000, 50000, true},
    {"EmptyWindowTakesOneWithoutPipelining", false, {}, 10, 10, true},
    {"WithoutPipeliningOneAtATime", false, {{10, 0}}, 10, 0, false},
    {"FitsBesideOthers", true, {{40, 400}, {40, 400}}, 20, 200, true},
    {"CommandBytesFull", true, {{40, 0}, {40, 0}}, 21, 0, false},
    {"AnswerBytesFull", true, {{10, 600}}, 10, 401, false},
    {"ExactlyAtBothBounds", true, {{50, 500}}, 50, 500, true},
    // A size a server announced near the largest qint64 must not wrap the sum below the bound.
    {"HugeAnnouncedSizeDoesNotOverflow", true, {{10, std::numeric_limits<qint64>::max() - 5}}, 10, 10, false},
};

class Pop3PipelineWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Pop3PipelineWindowTest, AdmitsWhatFits)
{
    const WindowCase &c = GetParam();
    Pop3PipelineWindow window(c.pipelining, SmallLimits);
    for (const auto &[command, answer] : c.inFlight)
        window.sent(command, answer);
    EXPECT_EQ(window.admits(c.commandBytes, c.answerBytes), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3PipelineWindowTest, ::testing::ValuesIn(windowCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Pop3PipelineWindowAccountingTest, AnswersFreeWhatTheirCommandsTook)
{
    Pop3PipelineWindow window(true, SmallLimits);
    window.sent(60, 900);
    window.sent(30, 50);
    EXPECT_FALSE(window.admits(20, 0));
    window.answered(60, 900);
    EXPECT_EQ(window.commandsInFlight(), 1);
    EXPECT_EQ(window.commandBytesInFlight(), 30);
    EXPECT_EQ(window.answerBytesInFlight(), 50);
    EXPECT_TRUE(window.admits(70, 950));
    EXPECT_FALSE(window.admits(71, 0));
}

// ---- Batches against scripted servers ----

QList<QByteArray> loggedInAs(const QList<QByteArray> &steps)
{
    return QList<QByteArray>{"S: +OK ready", "C: USER bob", "S: +OK", "C: PASS pw", "S: +OK Logged in."} + steps;
}

struct BatchCase {
    const char *name;
    bool pipelining;
    QList<QByteArray> transcript;
    QList<QByteArray> commands;  // TOP n, RETR n, DELE n: as built by the helpers
    QStringList answers;         // what the handler saw, in order
    int answered;
    int sent;
    QString error;  // "Kind: text" of the batch's end; empty when complete
    Pop3PipelineLimits limits = {};
    Pop3PipelinePacing pacing = Pop3PipelinePacing::Sliding;
    int unconfirmed = 0;
};

void PrintTo(const BatchCase &c, std::ostream *out)
{
    *out << c.name;
}

QString kindText(Pop3PipelineAnswer::Kind kind)
{
    switch (kind) {
    case Pop3PipelineAnswer::Kind::Ok:
        return QStringLiteral("ok");
    case Pop3PipelineAnswer::Kind::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

// The commands of a case with a sink per RETR that gathers what it streams.
QList<Pop3PipelineCommand> buildCommands(const QList<QByteArray> &lines, QHash<int, QByteArray> &streamed)
{
    QList<Pop3PipelineCommand> commands;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.split(' ');
        const int number = words.value(1).toInt();
        const int index = int(commands.size());
        if (words[0] == "TOP")
            commands.append(Pop3PipelineCommand::top(number, 0, 100));
        else if (words[0] == "LIST")
            commands.append(Pop3PipelineCommand::listCheckpoint(number, words.value(2).toLongLong()));
        else if (words[0] == "UIDL")
            commands.append(Pop3PipelineCommand::uidlCheckpoint(number, words.value(2)));
        else if (words[0] == "RETR")
            commands.append(Pop3PipelineCommand::retr(number, 1000, DotStuffing::Keep, [&streamed, index](QByteArrayView piece) {
                streamed[index] += piece.toByteArray();
            }));
        else
            commands.append(Pop3PipelineCommand::dele(number));
    }
    return commands;
}

const BatchCase batchCases[] = {
    // Both commands are out before the first answer: a client that waited would stall here.
    {"SendsAheadAndReadsInOrder", true,
     loggedInAs({"C: TOP 1 0", "C: RETR 1", "C: DELE 1", "S: +OK", "S: Subject: a", "S: ", "S: .",
              "S: +OK 20 octets", "S: Subject: a", "S: ", "S: ..dot", "S: .", "S: +OK deleted"}),
     {"TOP 1 0", "RETR 1", "DELE 1"},
     {"0 ok [Subject: a][]", "1 ok 20 octets streamed Subject: a\r\n\r\n..dot\r\n", "2 ok deleted"}, 3, 3, {}},
    {"WithoutPipeliningWaitsForEachAnswer", false,
     loggedInAs({"C: DELE 1", "S: +OK", "C: DELE 2", "S: +OK", "C: DELE 3", "S: +OK"}),
     {"DELE 1", "DELE 2", "DELE 3"}, {"0 ok ", "1 ok ", "2 ok "}, 3, 3, {}},
    {"ErrAnswerIsAnAnswerAndTheBatchGoesOn", true,
     loggedInAs({"C: RETR 1", "C: DELE 2", "S: -ERR locked", "S: +OK"}),
     {"RETR 1", "DELE 2"}, {"0 refused locked streamed ", "1 ok "}, 2, 2, {}},
    // Eight-byte commands under a 20-byte bound: two in flight at a time, the third after an answer.
    {"CommandBoundHoldsBackTheRest", true,
     loggedInAs({"C: DELE 1", "C: DELE 2", "S: +OK", "C: DELE 3", "S: +OK", "S: +OK"}),
     {"DELE 1", "DELE 2", "DELE 3"}, {"0 ok ", "1 ok ", "2 ok "}, 3, 3, {}, {20, 1 << 20}},
    {"ServerClosesMidWindow", true,
     loggedInAs({"C: DELE 1", "C: DELE 2", "C: DELE 3", "S: +OK", "CLOSE"}),
     {"DELE 1", "DELE 2", "DELE 3"}, {"0 ok "}, 1, 3, "Closed: connection closed by the server"},
    // The message listed at 1000 bytes streams on without end: past twice its size and 64 KiB
    // it is not the message listed, and the batch ends instead of filling a disk.
    {"RetrBeyondItsListedSizeEndsTheBatch", true,
     loggedInAs({"C: RETR 1", "C: DELE 1", "S: +OK", "ENDLESS: more of the message than was listed"}),
     {"RETR 1", "DELE 1"}, {}, 0, 2, "TooLarge: the server's answer is larger than its cap of 67536 bytes"},
    {"ServerClosesMidMessage", true,
     loggedInAs({"C: RETR 1", "C: DELE 1", "S: +OK", "S: Subject: cut", "CLOSE"}),
     {"RETR 1", "DELE 1"}, {}, 0, 2, "Closed: connection closed by the server"},
    {"AnswerOutOfProtocolEndsTheBatch", true,
     loggedInAs({"C: DELE 1", "C: DELE 2", "S: +OK", "S: * BYE"}),
     {"DELE 1", "DELE 2"}, {"0 ok "}, 1, 2, "Malformed: unexpected answer from the server to DELE: * BYE"},
    // In step without checkpoints: windows of two (by the command bound), the second sent
    // once the first is answered, each window's answers handed over together.
    {"InStepWindowsGoOutOneAfterAnother", true,
     loggedInAs({"C: DELE 1", "C: DELE 2", "S: +OK one", "S: +OK two", "C: DELE 3", "S: +OK three"}),
     {"DELE 1", "DELE 2", "DELE 3"}, {"0 ok one", "1 ok two", "2 ok three"}, 3, 3, {}, {20, 1 << 20},
     Pop3PipelinePacing::InStepWindows},
    // A checkpoint's answer proves the answers before it; the commands do not wait for it.
    {"CheckpointProvesItsGroup", true,
     loggedInAs({"C: TOP 1 0", "C: TOP 2 0", "C: LIST 2", "C: TOP 3 0", "C: LIST 3",
                 "S: +OK", "S: Subject: one", "S: .", "S: +OK", "S: Subject: two", "S: .", "S: +OK 2 90",
                 "S: +OK", "S: Subject: three", "S: .", "S: +OK 3 50"}),
     {"TOP 1 0", "TOP 2 0", "LIST 2 90", "TOP 3 0", "LIST 3 50"},
     {"0 ok [Subject: one]", "1 ok [Subject: two]", "2 ok 2 90", "3 ok [Subject: three]", "4 ok 3 50"}, 5, 5, {},
     {}, Pop3PipelinePacing::InStepWindows},
    // TOP 2 goes unanswered: the checkpoint's answer is read as TOP 2's status and the
    // third header as its body, and the checkpoint meets the next group's: out of step,
    // nothing of the group is handed over.
    {"CheckpointOutOfStepHandsNothingOver", true,
     loggedInAs({"C: TOP 1 0", "C: TOP 2 0", "C: LIST 2", "C: TOP 3 0", "C: LIST 3",
                 "S: +OK", "S: Subject: one", "S: .", "S: +OK 2 90",
                 "S: +OK", "S: Subject: three", "S: .", "S: +OK 3 50"}),
     {"TOP 1 0", "TOP 2 0", "LIST 2 90", "TOP 3 0", "LIST 3 50"}, {}, 0, 5,
     "Malformed: the server's answers are out of step with the commands (LIST 2 was answered +OK 3 50)", {},
     Pop3PipelinePacing::InStepWindows, 3},
    // The server leaves TOP 2 unanswered and ends: its answer to TOP 3 came where TOP 2's was
    // due. Sliding, it would be handed over as message 2's header; in step, nothing of the
    // window is.
    {"InStepWindowWithAnAnswerMissingHandsNothingOver", true,
     loggedInAs({"C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0", "S: +OK", "S: Subject: one", "S: ", "S: .", "S: +OK",
                 "S: Subject: three", "S: ", "S: .", "CLOSE"}),
     {"TOP 1 0", "TOP 2 0", "TOP 3 0"}, {}, 0, 3, "Closed: connection closed by the server", {},
     Pop3PipelinePacing::InStepWindows, 2},
    // One command at a time, RETR 1 answered twice: its second answer comes where RETR 2's is
    // due. Nothing else was in flight, yet the answer waits for the checkpoint after it,
    // which then reads RETR 2's own answer.
    {"AnswerSentTwiceWithoutPipeliningIsCaughtAtTheCheckpoint", false,
     loggedInAs({"C: RETR 1", "S: +OK one", "S: a", "S: .", "S: +OK one", "S: a", "S: .", "C: RETR 2",
                 "S: +OK two", "S: b", "S: .", "C: LIST 2"}),
     {"RETR 1", "RETR 2", "LIST 2"}, {}, 0, 3,
     "Malformed: the server's answers are out of step with the commands (LIST 2 was answered +OK two)", {},
     Pop3PipelinePacing::InStepWindows, 3},
    // Where LIST is refused, UIDL n proves the group, by its number and the uid when one is given.
    {"UidlCheckpointProvesItsGroup", true,
     loggedInAs({"C: TOP 1 0", "C: UIDL 1", "C: TOP 2 0", "C: UIDL 2", "S: +OK", "S: Subject: one", "S: .",
                 "S: +OK 1 uid-a", "S: +OK", "S: Subject: two", "S: .", "S: +OK 2 uid-b"}),
     {"TOP 1 0", "UIDL 1 uid-a", "TOP 2 0", "UIDL 2"},
     {"0 ok [Subject: one]", "1 ok 1 uid-a", "2 ok [Subject: two]", "3 ok 2 uid-b"}, 4, 4, {}, {},
     Pop3PipelinePacing::InStepWindows},
    {"UidlCheckpointOfAnotherUidHandsNothingOver", true,
     loggedInAs({"C: TOP 1 0", "C: UIDL 1", "S: +OK", "S: Subject: one", "S: .", "S: +OK 1 uid-z"}),
     {"TOP 1 0", "UIDL 1 uid-a"}, {}, 0, 2,
     "Malformed: the server's answers are out of step with the commands (UIDL 1 was answered +OK 1 uid-z)", {},
     Pop3PipelinePacing::InStepWindows, 2},
};

class Pop3PipelineTest : public ::testing::TestWithParam<std::tuple<BatchCase, nettest::ScriptedServer::Delivery>> {};

TEST_P(Pop3PipelineTest, FollowsTheTranscript)
{
    const auto &[c, delivery] = GetParam();
    nettest::ScriptedServer server(c.transcript, delivery);
    QStringList seen;
    QHash<int, QByteArray> streamed;
    Pop3PipelineResult result;
    {
        Pop3Client client;
        client.connectToServer(QStringLiteral("127.0.0.1"), server.port());
        client.login(QStringLiteral("bob"), QStringLiteral("pw"));
        Pop3Pipeline pipeline(client, c.pipelining, c.limits, c.pacing);
        const QList<Pop3PipelineCommand> commands = buildCommands(c.commands, streamed);
        result = pipeline.run(commands, [&](const Pop3PipelineAnswer &answer) {
            QString text = QStringLiteral("%1 %2 %3").arg(answer.index).arg(kindText(answer.kind),
                                                                          QString::fromUtf8(answer.text));
            if (!answer.lines.isEmpty())
                text += QStringLiteral("[") + QString::fromUtf8(answer.lines.join("][")) + QStringLiteral("]");
            if (commands[answer.index].form == Pop3PipelineCommand::Form::Stream)
                text += QStringLiteral(" streamed ") + QString::fromUtf8(streamed.value(answer.index));
            seen.append(text);
        });
        EXPECT_EQ(client.isConnected(), result.complete());
    }
    EXPECT_EQ(seen, c.answers);
    EXPECT_EQ(result.answered, c.answered);
    EXPECT_EQ(result.sent, c.sent);
    EXPECT_EQ(result.unconfirmed, c.unconfirmed);
    EXPECT_EQ(result.error ? nettest::kindName(result.error->kind()) + QStringLiteral(": ") + result.error->text()
                           : QString(),
              c.error);
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transcripts, Pop3PipelineTest,
                         ::testing::Combine(::testing::ValuesIn(batchCases),
                                            ::testing::Values(nettest::ScriptedServer::Delivery::Whole,
                                                              nettest::ScriptedServer::Delivery::ByteByByte)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) == nettest::ScriptedServer::Delivery::Whole ? "_Whole"
                                                                                                         : "_ByteByByte");
                         });

TEST(Pop3PipelineAnswerTest, RefusalReadsAsTheErrorALoneCommandThrows)
{
    Pop3PipelineAnswer answer;
    answer.kind = Pop3PipelineAnswer::Kind::Refused;
    answer.statusLine = "-ERR";
    EXPECT_EQ(answer.error("TOP 3 0").text(), QStringLiteral("the server refused TOP"));
    answer.text = "no such message";
    EXPECT_EQ(answer.error("TOP 3 0").text(), QStringLiteral("no such message"));
    EXPECT_EQ(answer.error("TOP 3 0").kind(), NetError::Kind::Refused);
}

} // namespace
