#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/MessageSources.h"
#include "apps/sorvex-filter/ToolError.h"

#include "filter/HeaderToClassify.h"
#include "filter/Verdict.h"
#include "platform/mime/MimeHeader.h"

namespace filtertool {

namespace {

struct MessageOutcome {
    QString status; // "kept", "removed" or "skipped"
    QString action;
    QString category;
    QString reason;
};

// The header copies that the process run mails to an account's owner carry this line; the
// receive run makes no row for them, and neither is a verdict given here.
bool isFilteredCopy(const QStringList &decodedLines)
{
    for (const QString &line : decodedLines)
        if (line.startsWith(QLatin1String("X-Sorvex")) &&
            line.section(QLatin1Char(':'), 1).trimmed() == QLatin1String("Filtered"))
            return true;
    return false;
}

MessageOutcome classifyMessage(FilterSession &session, const QByteArray &message)
{
    const filter::DecodedHeaderText header = filter::headerToClassify(mime::headerLines(message));
    if (isFilteredCopy(header.lines))
        return {QStringLiteral("skipped"), {}, {}, QStringLiteral("X-Sorvex: Filtered")};
    const QString sender = filter::TFilter::SenderAddress(mime::headerValue(header.lines, QStringLiteral("From")));
    const filter::Verdict verdict = filter::DesktopVerdict(session.filter(), header.text, sender);
    if (!verdict.removes())
        return {QStringLiteral("kept"), {}, {}, verdict.notice.isEmpty() ? verdict.reason : verdict.notice};
    const filter::FilterTables &tables = session.tables();
    const QString category =
        verdict.source == filter::Verdict::Source::Filter
            ? FilterSession::nameOf(tables.category, session.filter().CategoryId(), QStringLiteral("NameCategory"))
            : QString();
    return {QStringLiteral("removed"), FilterSession::nameOf(tables.action, verdict.actionId), category,
            verdict.reason};
}

} // namespace

void runClassify(CommandContext &context)
{
    const QStringList files = messageFiles(context.invocation.operands);

    FilterSession session(context.invocation);
    for (const QString &file : files) {
        readMessageFile(file, [&](const MessageHeader &message) {
            const MessageOutcome outcome = classifyMessage(session, message.header);
            context.out << message.source << '\t' << outcome.status << '\t' << outcome.action << '\t'
                        << outcome.category << '\t' << outcome.reason << '\n';
        });
    }
    if (context.invocation.has(QStringLiteral("count")))
        session.save();
}

} // namespace filtertool
