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

net::Pop3PipelineCommand pipelineCommand(const MailboxStep &step)
{
    switch (step.kind) {
    case MailboxStep::Kind::Top: {
        const qint64 expectedBytes =
            step.listedSizeBytes > 0 ? qMin(step.listedSizeBytes, HeaderGuessBytes) : HeaderGuessBytes;
        return net::Pop3PipelineCommand::top(step.number, step.lines, expectedBytes);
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
    QList<net::Pop3PipelineCommand> commands;
    commands.reserve(steps.size());
    for (const MailboxStep &step : steps)
        commands.append(pipelineCommand(step));
    net::Pop3Pipeline pipeline(*m_client, true);
    const net::Pop3PipelineResult result = pipeline.run(commands, [&](const net::Pop3PipelineAnswer &answer) {
        takeAnswer(steps[answer.index], commands[answer.index].line, answer);
        onEach(answer.index, answer.ok());
    });
    if (result.complete())
        return int(steps.size());
    // The step whose answer broke off fails with the reason, as the lone operation fails.
    m_resultString = sessionFailureText(*result.error);
    m_fullResult = keepsLines(steps[result.answered]) ? result.error->partialLines() : QList<QByteArray>();
    onEach(result.answered, false);
    const int handed = result.answered + 1;
    return handed + batchOneAtATime(steps, handed, onEach);
}

void TPOP3Send::takeAnswer(const MailboxStep &step, const QByteArray &commandLine,
                           const net::Pop3PipelineAnswer &answer)
{
    if (keepsLines(step))
        m_fullResult = answer.lines;
    if (!answer.ok()) {
        m_resultString = sessionFailureText(answer.error(commandLine));
        return;
    }
    m_resultString = net::peerText(answer.statusLine);
    if (step.kind == MailboxStep::Kind::Stat)
        takeStat(answer.text);
}

} // namespace desktop
