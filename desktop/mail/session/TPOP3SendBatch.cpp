#include "desktop/mail/session/TPOP3Send.h"

#include "desktop/mail/session/SessionFailure.h"
#include "platform/net/PeerText.h"
#include "platform/net/Pop3Client.h"
#include "platform/net/Pop3Pipeline.h"

namespace desktop {

namespace {

// What a TOP is expected to bring when the listing does not say: a header of typical size.
// A listed size bounds the answer (it is the whole message), and a header is mostly far
// smaller, so the guess also caps a listed size; the window only paces the server.
constexpr qint64 HeaderGuessBytes = 8 * 1024;
// The most the headers held until a checkpoint proves them their commands' may take: a
// checkpoint follows at most this divided by the header cap.
constexpr qint64 HeldAnswerBytes = qint64(32) << 20;

net::Pop3PipelineCommand pipelineCommand(const MailboxStep &step, qsizetype headerCapBytes)
{
    switch (step.kind) {
    case MailboxStep::Kind::Top: {
        const qint64 expectedBytes =
            step.listedSizeBytes > 0 ? qMin(step.listedSizeBytes, HeaderGuessBytes) : HeaderGuessBytes;
        return net::Pop3PipelineCommand::top(step.number, step.lines, expectedBytes, headerCapBytes);
    }
    case MailboxStep::Kind::Dele:
        return net::Pop3PipelineCommand::dele(step.number);
    case MailboxStep::Kind::List:
    case MailboxStep::Kind::Uidl: {
        net::Pop3PipelineCommand listing;
        listing.line = step.kind == MailboxStep::Kind::List ? QByteArrayLiteral("LIST") : QByteArrayLiteral("UIDL");
        listing.form = net::Pop3PipelineCommand::Form::Lines;
        listing.expectedAnswerBytes = step.listedSizeBytes;
        return listing;
    }
    case MailboxStep::Kind::Stat:
        break;
    }
    net::Pop3PipelineCommand stat;
    stat.line = QByteArrayLiteral("STAT");
    return stat;
}

// The steps whose answer fills FullResult.
bool keepsLines(const MailboxStep &step)
{
    return step.kind != MailboxStep::Kind::Stat && step.kind != MailboxStep::Kind::Dele;
}

} // namespace

// Through a pipeline of one command, which caps the answer at MaxHeaderBytes.
bool TPOP3Send::Top(int number, int lines)
{
    m_fullResult.clear();
    if (!m_client) {
        m_resultString = notConnectedText();
        return false;
    }
    bool answered = false;
    runPipeline({MailboxStep::top(number, lines)}, false, [&answered](int, bool ok) { answered = ok; });
    return answered;
}

int TPOP3Send::Batch(const QList<MailboxStep> &steps, const StepHandler &onEach)
{
    if (Pipelining && steps.size() > 1 && m_client && m_client->isConnected() && serverPipelines())
        return batchPipelined(steps, onEach);
    return batchOneAtATime(steps, 0, onEach);
}

bool TPOP3Send::runStep(const MailboxStep &step)
{
    switch (step.kind) {
    case MailboxStep::Kind::Top:
        return Top(step.number, step.lines);
    case MailboxStep::Kind::Dele:
        return Dele(step.number);
    case MailboxStep::Kind::List:
        return List(0);
    case MailboxStep::Kind::Uidl:
        return Uidl(0);
    case MailboxStep::Kind::Stat:
        break;
    }
    return Stat();
}

int TPOP3Send::batchOneAtATime(const QList<MailboxStep> &steps, int first, const StepHandler &onEach)
{
    int handed = 0;
    for (int index = first; index < steps.size() && !stopRequested(); ++index) {
        const bool ok = runStep(steps[index]);
        onEach(index, ok);
        ++handed;
    }
    return handed;
}

// Whether the server listed PIPELINING: from the CAPA of the security set-up when it did,
// otherwise from a CAPA after the login (what a server offers may change with the login).
bool TPOP3Send::serverPipelines()
{
    if (!m_serverPipelines) {
        try {
            m_serverPipelines = m_client->capabilities().pipelining() || m_client->capa().pipelining();
        } catch (const net::NetError &) {
            // The steps then fail one at a time as the lone operations fail.
            m_serverPipelines = false;
        }
    }
    return *m_serverPipelines;
}

int TPOP3Send::batchPipelined(const QList<MailboxStep> &steps, const StepHandler &onEach)
{
    const int answered = runPipeline(steps, true, onEach);
    if (answered == steps.size())
        return answered;
    onEach(answered, false);
    const int handed = answered + 1;
    return handed + batchOneAtATime(steps, handed, onEach);
}

// The steps through a pipeline in step, each answer handed to onEach once it is known to be
// its command's. A pipelined run of headers is cut into groups, each closed by a checkpoint
// (LIST of its last message), so that the headers held stay bounded and the commands need
// not wait for the answers. Returns how many steps were handed over; when the batch broke
// before the last, the results say so for the first step not handed over, which the caller
// then fails.
int TPOP3Send::runPipeline(const QList<MailboxStep> &steps, bool pipelining, const StepHandler &onEach)
{
    const int headersPerCheckpoint = int(qMax<qint64>(1, HeldAnswerBytes / qMax<qsizetype>(1, MaxHeaderBytes)));
    QList<net::Pop3PipelineCommand> commands;
    QList<int> stepOf; // of each command; -1 for a checkpoint
    int headersHeld = 0;
    for (int index = 0; index < steps.size(); ++index) {
        const MailboxStep &step = steps[index];
        commands.append(pipelineCommand(step, MaxHeaderBytes));
        stepOf.append(index);
        if (!pipelining || step.kind != MailboxStep::Kind::Top)
            continue;
        const bool lastOfRun = index + 1 == steps.size() || steps[index + 1].kind != MailboxStep::Kind::Top;
        if (++headersHeld == headersPerCheckpoint || lastOfRun) {
            commands.append(net::Pop3PipelineCommand::listCheckpoint(step.number, step.listedSizeBytes));
            stepOf.append(-1);
            headersHeld = 0;
        }
    }
    net::Pop3Pipeline pipeline(*m_client, pipelining, {}, net::Pop3PipelinePacing::InStepWindows);
    const net::Pop3PipelineResult result = pipeline.run(commands, [&](const net::Pop3PipelineAnswer &answer) {
        const int index = stepOf[answer.index];
        if (index < 0)
            return;
        takeAnswer(steps[index], commands[answer.index], answer);
        onEach(index, answer.ok());
    });
    if (result.complete())
        return int(steps.size());
    // The first step not handed over; none when only a checkpoint after them broke.
    for (int command = result.answered; command < commands.size(); ++command) {
        if (stepOf[command] >= 0) {
            takeBrokenBatch(steps[stepOf[command]], commands[command], result);
            return stepOf[command];
        }
    }
    return int(steps.size());
}

void TPOP3Send::takeAnswer(const MailboxStep &step, const net::Pop3PipelineCommand &command,
                           const net::Pop3PipelineAnswer &answer)
{
    if (keepsLines(step))
        m_fullResult = answer.lines;
    if (!answer.ok()) {
        m_resultString = sessionFailureText(answer.error(command.line));
        return;
    }
    m_resultString = net::peerText(answer.statusLine);
    if (step.kind == MailboxStep::Kind::Stat)
        takeStat(answer.text);
}

// The first step not handed over fails with the reason. What arrived of its answer is its
// own only when no answer was held before it (as for a lone operation): otherwise it may be
// another command's.
void TPOP3Send::takeBrokenBatch(const MailboxStep &step, const net::Pop3PipelineCommand &command,
                                 const net::Pop3PipelineResult &result)
{
    const net::Pop3Error &error = *result.error;
    const qsizetype capBytes = step.kind == MailboxStep::Kind::Top ? MaxHeaderBytes : MaxAnswerBytes;
    m_resultString = error.kind() == net::NetError::Kind::TooLarge ? answerTooLargeText(command.line, capBytes)
                                                                   : sessionFailureText(error);
    if (result.unconfirmed > 0)
        m_resultString += QStringLiteral("; the answers read since the last proof of step are not taken, "
                                         "since one of them may answer another command");
    m_fullResult = keepsLines(step) && result.unconfirmed == 0 ? error.partialLines() : QList<QByteArray>();
}

} // namespace desktop
