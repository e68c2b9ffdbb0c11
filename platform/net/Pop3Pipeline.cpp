/*
 * Sends a batch of POP3 commands ahead of their answers on a Pop3Client's connection and reads
 * those answers in command order. Pop3PipelineWindow limits the commands and expected answer bytes
 * in flight, and admits just one command at a time without pipelining. Checkpoint commands (LIST n
 * or UIDL n with the expected size or uid) confirm that answers still pair with commands; in step
 * pacing, answers are held until a checkpoint or an empty window confirms them, and then handed to
 * onAnswer. Any Pop3Error ends the batch, closes the connection and is returned in the result.
 */
#include "platform/net/Pop3Pipeline.h"

#include "platform/net/PeerText.h"
#include "platform/net/Pop3Client.h"
#include "platform/net/Pop3Replies.h"

#include <algorithm>

namespace net {

namespace {

// The CR LF after each command line, counted in the window's command bytes.
constexpr qint64 LineEndBytes = 2;
// Room beyond twice a message's listed size before a RETR is taken for something else.
constexpr qint64 RetrSlackBytes = 64 * 1024;

qint64 commandBytes(const Pop3PipelineCommand &command)
{
    return command.line.size() + LineEndBytes;
}

QByteArray numbered(const char *verb, int number)
{
    return QByteArray(verb) + ' ' + QByteArray::number(number);
}

QString verbOf(const QByteArray &commandLine)
{
    const qsizetype blank = commandLine.indexOf(' ');
    return QString::fromLatin1(blank < 0 ? commandLine : commandLine.first(blank));
}

} // namespace

Pop3PipelineWindow::Pop3PipelineWindow(bool pipelining, const Pop3PipelineLimits &limits)
    : m_pipelining(pipelining)
    , m_limits(limits)
{
}

// An empty window admits any command, however large, so a batch always makes progress; otherwise
// both sums must stay within their limits, and without pipelining nothing more is admitted.
bool Pop3PipelineWindow::admits(qint64 commandBytes, qint64 expectedAnswerBytes) const
{
    if (m_commands == 0)
        return true;
    return m_pipelining && addSizes(m_commandBytes, commandBytes) <= m_limits.maxCommandBytesInFlight
           && addSizes(m_answerBytes, expectedAnswerBytes) <= m_limits.maxAnswerBytesInFlight;
}

void Pop3PipelineWindow::sent(qint64 commandBytes, qint64 expectedAnswerBytes)
{
    ++m_commands;
    m_commandBytes = addSizes(m_commandBytes, commandBytes);
    m_answerBytes = addSizes(m_answerBytes, expectedAnswerBytes);
}

void Pop3PipelineWindow::answered(qint64 commandBytes, qint64 expectedAnswerBytes)
{
    // An answer with nothing in flight changes nothing, and the byte sums are clamped so they
    // never drop below zero.
    if (m_commands == 0)
        return;
    --m_commands;
    m_commandBytes = qMax<qint64>(0, m_commandBytes - commandBytes);
    m_answerBytes = qMax<qint64>(0, m_answerBytes - expectedAnswerBytes);
}

Pop3PipelineCommand Pop3PipelineCommand::top(int number, int lines, qint64 expectedAnswerBytes,
                                             qsizetype maxAnswerBytes)
{
    // The expected size only weighs in the window; maxAnswerBytes caps what is kept, together with
    // the client's cap in readBody.
    return {numbered("TOP", number) + ' ' + QByteArray::number(lines), Form::Lines, DotStuffing::Remove,
            expectedAnswerBytes, {}, maxAnswerBytes, {}};
}

Pop3PipelineCommand Pop3PipelineCommand::listCheckpoint(int number, qint64 listedSizeBytes)
{
    // A listed size of 0, like an empty uid below, makes checkCheckpoint check only the message
    // number.
    return {numbered("LIST", number), Form::Status, DotStuffing::Remove, 0, {}, 0,
            Checkpoint{false, number, listedSizeBytes, {}}};
}

Pop3PipelineCommand Pop3PipelineCommand::uidlCheckpoint(int number, const QByteArray &uid)
{
    return {numbered("UIDL", number), Form::Status, DotStuffing::Remove, 0, {}, 0, Checkpoint{true, number, 0, uid}};
}

Pop3PipelineCommand Pop3PipelineCommand::retr(int number, qint64 sizeBytes, DotStuffing dotStuffing,
                                              MultiLineParser::PieceSink sink)
{
    // The stream cap is twice the listed size plus 64 KiB, so a message listed at 10000 bytes may
    // stream up to 85536; a size of 0 passes 0 as the cap.
    const qsizetype streamCap = sizeBytes > 0 ? qsizetype(2 * sizeBytes + RetrSlackBytes) : 0;
    return {numbered("RETR", number), Form::Stream, dotStuffing, sizeBytes, std::move(sink), streamCap, {}};
}

Pop3PipelineCommand Pop3PipelineCommand::dele(int number)
{
    return {numbered("DELE", number), Form::Status, DotStuffing::Remove, 0, {}, 0, {}};
}

Pop3Error Pop3PipelineAnswer::error(const QByteArray &commandLine) const
{
    const QString message = text.isEmpty() ? QStringLiteral("the server refused %1").arg(verbOf(commandLine))
                                           : peerText(text);
    return Pop3Error(NetError::Kind::Refused, message, statusLine);
}

Pop3Pipeline::Pop3Pipeline(Pop3Client &client, bool pipelining, const Pop3PipelineLimits &limits,
                           Pop3PipelinePacing pacing)
    : m_client(client)
    , m_pipelining(pipelining)
    , m_limits(limits)
    , m_pacing(pacing)
{
}

Pop3PipelineResult Pop3Pipeline::run(const QList<Pop3PipelineCommand> &commands, const AnswerHandler &onAnswer)
{
    Pop3PipelineResult result;
    Pop3PipelineWindow window(m_pipelining, m_limits);
    const bool inStep = m_pacing == Pop3PipelinePacing::InStepWindows;
    // Searched from the end: checkedCommands counts the commands up to and including the last
    // checkpoint. With checkpoints at indexes 1 and 4 of 7 commands it is 5; with none it is 0.
    const auto lastCheckpoint = std::find_if(commands.crbegin(), commands.crend(), [](const auto &command) {
        return command.checkpoint.has_value();
    });
    // The commands up to the last checkpoint: each answer is handed over at a checkpoint's.
    const int checkedCommands = int(std::distance(lastCheckpoint, commands.crend()));
    // In step without any checkpoint, the next window is sent only after every answer of the
    // previous one has been handed over.
    const bool windowAtATime = inStep && checkedCommands == 0;
    const int count = int(commands.size());
    // In step: the answers read and not yet known to be their commands'.
    QList<Pop3PipelineAnswer> held;
    int read = 0;
    try {
        while (read < count) {
            // The window is filled before each read and stops at a command it will not admit; that
            // command goes out once an answer has freed room.
            while (result.sent < count && !(windowAtATime && !held.isEmpty())) {
                const Pop3PipelineCommand &next = commands[result.sent];
                if (!window.admits(commandBytes(next), next.expectedAnswerBytes))
                    break;
                asProtocolError<Pop3Error>([&] { m_client.m_transport->writeLine(next.line); });
                window.sent(commandBytes(next), next.expectedAnswerBytes);
                ++result.sent;
            }
            const Pop3PipelineCommand &oldest = commands[read];
            // A refusal is held like any other answer; only a malformed or failed read throws.
            held.append(readAnswer(oldest, read));
            window.answered(commandBytes(oldest), oldest.expectedAnswerBytes);
            ++read;
            // A mismatch throws, so the answers held so far, this one included, count as
            // unconfirmed and never reach onAnswer.
            if (oldest.checkpoint)
                checkCheckpoint(oldest, held.last());
            // In step, answers stay held until a checkpoint confirms them, or, past the last
            // checkpoint, until the window is empty; otherwise each answer is handed over as soon
            // as it is read.
            if (inStep && !oldest.checkpoint && (read < checkedCommands || !window.isEmpty()))
                continue;
            for (const Pop3PipelineAnswer &answer : std::as_const(held)) {
                ++result.answered;
                onAnswer(answer);
            }
            held.clear();
        }
    } catch (const Pop3Error &e) {
        // The commands still in flight would leave answers unread, so the connection cannot be
        // used again.
        m_client.disconnect();
        result.error = e;
        result.unconfirmed = int(held.size());
    }
    return result;
}

void Pop3Pipeline::checkCheckpoint(const Pop3PipelineCommand &command, const Pop3PipelineAnswer &answer)
{
    const Pop3PipelineCommand::Checkpoint &expected = *command.checkpoint;
    // A refused or unparsable answer, another message number, or a uid or size other than the
    // expected nonempty one all count as out of step.
    if (answer.ok() && expected.byUid) {
        const std::optional<Pop3MessageUid> got = parsePop3MessageUid(answer.text);
        if (got && got->number == expected.number && (expected.uid.isEmpty() || got->uid == expected.uid))
            return;
    } else if (answer.ok()) {
        const std::optional<Pop3MessageSize> got = parsePop3MessageSize(answer.text);
        if (got && got->number == expected.number && (expected.sizeBytes == 0 || got->sizeBytes == expected.sizeBytes))
            return;
    }
    throw Pop3Error(NetError::Kind::Malformed,
                    QStringLiteral("the server's answers are out of step with the commands (%1 was answered %2)")
                        .arg(QString::fromLatin1(command.line), peerText(answer.statusLine)),
                    answer.statusLine);
}

Pop3PipelineAnswer Pop3Pipeline::readAnswer(const Pop3PipelineCommand &command, int index)
{
    Pop3PipelineAnswer answer;
    answer.index = index;
    // Answers read one after another each have their own deadline.
    m_client.m_transport->beginAnswer();
    answer.statusLine = m_client.readStatusLine();
    // Mirrored into the client so that lastReply() shows the last status line of the batch.
    m_client.m_lastReply = answer.statusLine;
    const Pop3StatusLine status = parsePop3StatusLine(answer.statusLine);
    answer.text = status.text;
    switch (status.kind) {
    case Pop3StatusLine::Kind::Ok:
        // Only a positive answer to a Lines or Stream command has a body; a -ERR has none to read.
        if (command.form != Pop3PipelineCommand::Form::Status)
            readBody(command, answer);
        return answer;
    case Pop3StatusLine::Kind::Error:
        answer.kind = Pop3PipelineAnswer::Kind::Refused;
        return answer;
    case Pop3StatusLine::Kind::Unknown:
        break;
    }
    throw Pop3Error(NetError::Kind::Malformed,
                    QStringLiteral("unexpected answer from the server to %1: %2")
                        .arg(verbOf(command.line), peerText(answer.statusLine)),
                    answer.statusLine);
}

void Pop3Pipeline::readBody(const Pop3PipelineCommand &command, Pop3PipelineAnswer &answer)
{
    const qsizetype pieceBytes = m_client.m_settings.connection.maxLineBytes;
    if (command.form == Pop3PipelineCommand::Form::Stream) {
        // A missing sink is replaced by one that drops the pieces, so the body is still read to
        // its end and the next answer lines up.
        MultiLineParser parser(command.dotStuffing, command.sink ? command.sink : [](QByteArrayView) {}, pieceBytes,
                               command.maxAnswerBytes);
        parser.setLineBreak(m_client.m_answerLineBreak);
        m_client.readMultiLineBody(parser);
        return;
    }
    // An answer beyond its cap ends the batch: its rest is not read, and may never end.
    const qsizetype clientCap = m_client.keptAnswerCap(command.line);
    // This is the smaller of the two caps: 4096 and a client cap of 65536 give 4096, while a
    // command cap of 0 leaves only the client's.
    const qsizetype cap = command.maxAnswerBytes > 0 ? qMin(command.maxAnswerBytes, clientCap) : clientCap;
    MultiLineParser parser(command.dotStuffing, pieceBytes, cap);
    parser.setLineBreak(m_client.m_answerLineBreak);
    m_client.readMultiLineBody(parser);
    answer.lines = parser.takeLines();
}

} // namespace net
