#pragma once

#include "platform/net/MultiLineParser.h"
#include "platform/net/Pop3Error.h"
#include "platform/net/Pop3Replies.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace net {

class Pop3Client;

// How far a pipelined batch may run ahead of the answers read. Commands are tiny, so their
// bound keeps every unanswered command inside the server's receive buffer: the server can
// always take them in while it is blocked sending answers we have not read yet, and the two
// sides never wait for each other (RFC 2449, PIPELINING). The answer bound keeps the server
// from getting arbitrarily far ahead of a reader that may be told to stop.
struct Pop3PipelineLimits {
    static constexpr qint64 DefaultCommandBytesInFlight = 4 * 1024;
    static constexpr qint64 DefaultAnswerBytesInFlight = 4 * 1024 * 1024;

    qint64 maxCommandBytesInFlight = DefaultCommandBytesInFlight;
    qint64 maxAnswerBytesInFlight = DefaultAnswerBytesInFlight;
};

// The accounting of one pipelined batch (pure): the bytes of the commands sent and not yet
// answered, and the answer bytes they are expected to bring. Without pipelining only one
// command is in flight. A command is always admitted into an empty window, however large,
// so that every batch makes progress.
class Pop3PipelineWindow {
public:
    explicit Pop3PipelineWindow(bool pipelining, const Pop3PipelineLimits &limits = {});

    bool admits(qint64 commandBytes, qint64 expectedAnswerBytes) const;
    bool isEmpty() const { return m_commands == 0; }
    void sent(qint64 commandBytes, qint64 expectedAnswerBytes);
    // The oldest command in flight was answered (the same figures it was sent with).
    void answered(qint64 commandBytes, qint64 expectedAnswerBytes);

    int commandsInFlight() const { return m_commands; }
    qint64 commandBytesInFlight() const { return m_commandBytes; }
    qint64 answerBytesInFlight() const { return m_answerBytes; }

private:
    bool m_pipelining;
    Pop3PipelineLimits m_limits;
    int m_commands = 0;
    qint64 m_commandBytes = 0;
    qint64 m_answerBytes = 0;
};

// One command of a batch and the form of its answer.
struct Pop3PipelineCommand {
    enum class Form {
        Status,  // a status line only (DELE, NOOP, STAT)
        Lines,   // a multi-line answer kept as lines, up to the client's keptAnswerCap (TOP, LIST)
        Stream,  // a multi-line answer handed to `sink` piece by piece, kept nowhere (RETR)
    };

    QByteArray line;
    Form form = Form::Status;
    DotStuffing dotStuffing = DotStuffing::Remove;
    // The size the answer is expected to have (a message's LIST size for RETR); 0 when not known.
    qint64 expectedAnswerBytes = 0;
    // For Form::Stream: receives the answer's pieces after a positive status line. Must not throw.
    MultiLineParser::PieceSink sink;
    // For Form::Lines: the most of the answer kept, when below the client's answer cap; 0: the
    // client's cap. For Form::Stream: the most handed to the sink, 0: no bound (retr sets it
    // from the listed size).
    qsizetype maxAnswerBytes = 0;
    // A checkpoint is answered "+OK n size" (LIST n) or "+OK n uid" (UIDL n, for a server that
    // refuses LIST) and nothing else: its answer proves that every answer before it was its
    // own command's (Pop3PipelinePacing::InStepWindows). Size 0 or an empty uid: not compared.
    struct Checkpoint {
        bool byUid = false;
        int number = 0;
        qint64 sizeBytes = 0;
        QByteArray uid;
    };
    std::optional<Checkpoint> checkpoint;

    static Pop3PipelineCommand top(int number, int lines, qint64 expectedAnswerBytes = 0, qsizetype maxAnswerBytes = 0);
    static Pop3PipelineCommand listCheckpoint(int number, qint64 listedSizeBytes);
    static Pop3PipelineCommand uidlCheckpoint(int number, const QByteArray &uid);
    // A message streamed beyond twice its listed size and 64 KiB (stuffing adds at most one
    // byte to a line) is no longer the message listed: the answer ends TooLarge rather than
    // filling a disk. A listed size of 0 bounds nothing.
    static Pop3PipelineCommand retr(int number, qint64 sizeBytes, DotStuffing dotStuffing,
                                    MultiLineParser::PieceSink sink);
    static Pop3PipelineCommand dele(int number);
};

// The answer to one command of a batch.
struct Pop3PipelineAnswer {
    enum class Kind {
        Ok,        // +OK, and the whole multi-line answer when one was asked for
        Refused,   // -ERR: the server did not carry the command out
    };

    int index = 0;  // the command's position in the batch
    Kind kind = Kind::Ok;
    QByteArray statusLine;   // as received
    QByteArray text;         // the status line's text after +OK / -ERR
    QList<QByteArray> lines; // Form::Lines with kind Ok: the lines, without the final "."

    bool ok() const { return kind == Kind::Ok; }
    // The error a lone command would have thrown for this answer (kind Refused).
    Pop3Error error(const QByteArray &commandLine) const;
};

// What became of a batch. Answers come in the order of the commands, so the answered ones
// are a prefix: commands [0, answered) were answered and handed to the caller; commands
// [answered, sent) went out and got no answer that is known to be theirs (the server may or
// may not have carried them out, and nothing may take them as done); commands [sent, size)
// never went out.
struct Pop3PipelineResult {
    int answered = 0;
    int sent = 0;
    // In-step windows: how many answers of the window that broke were read and not handed
    // over, since one of them may answer another command.
    int unconfirmed = 0;
    // Why the batch ended before its last answer (connection closed, time-out, a deadline
    // passed, stop request, an answer out of protocol or beyond its cap); the client is then
    // disconnected. None when all were answered.
    std::optional<Pop3Error> error;

    bool complete() const { return !error.has_value(); }
};

// When the answers of a pipelined batch reach the caller. Commands go out as soon as an
// answer frees room in the window (Pop3PipelineWindow).
enum class Pop3PipelinePacing {
    // Each answer as soon as it is complete.
    Sliding,
    // Answers are held until they are known to answer their own commands, then handed over
    // in order: at a checkpoint's answer (which cannot be mistaken for another command's), or,
    // past the batch's last checkpoint, when no command is left in flight (the last read got
    // its answer while nothing else was in flight that could stand in for a missing one). An
    // answer with a checkpoint after it waits for that checkpoint even when nothing else was
    // in flight: an answer sent twice would otherwise be taken for the next command's, also
    // from a server that gets one command at a time. A batch without checkpoints sends its
    // next command only when nothing is held, a window at a time. A server that leaves a
    // command unanswered, or answers one twice, shifts the later answers onto other commands:
    // a checkpoint then reads another answer, or the last read waits in vain, and the batch
    // breaks without handing any held answer over. (A server that sends the wrong header for
    // a command is not caught by this, nor by anything else.)
    InStepWindows,
};

// Runs batches of POP3 commands over a connected, logged-in Pop3Client: commands are sent
// without waiting for answers while they fit the window (Pop3PipelineWindow), answers are
// read in order and handed to the caller as the pacing says. A server that does not
// announce PIPELINING (CAPA) gets one command at a time through the same calls.
// An -ERR answer is an answer like any other and the batch goes on; an answer that breaks
// the sequence (not a status line, a connection closed or timed out, a deadline passed, a
// stop request, a kept answer beyond its cap) ends the batch and disconnects the client,
// since answers and commands no longer pair up. Each answer has its own deadline.
// Used from the thread that uses the client.
class Pop3Pipeline {
public:
    // Receives each answer in order. Must not throw.
    using AnswerHandler = std::function<void(const Pop3PipelineAnswer &)>;

    Pop3Pipeline(Pop3Client &client, bool pipelining, const Pop3PipelineLimits &limits = {},
                 Pop3PipelinePacing pacing = Pop3PipelinePacing::Sliding);

    bool pipelining() const { return m_pipelining; }
    Pop3PipelineResult run(const QList<Pop3PipelineCommand> &commands, const AnswerHandler &onAnswer);

private:
    Pop3PipelineAnswer readAnswer(const Pop3PipelineCommand &command, int index);
    static void checkCheckpoint(const Pop3PipelineCommand &command, const Pop3PipelineAnswer &answer);
    void readBody(const Pop3PipelineCommand &command, Pop3PipelineAnswer &answer);

    Pop3Client &m_client;
    bool m_pipelining;
    Pop3PipelineLimits m_limits;
    Pop3PipelinePacing m_pacing;
};

} // namespace net
