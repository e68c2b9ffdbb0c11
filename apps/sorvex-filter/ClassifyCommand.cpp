/*
 * Runs the classify command: each message read from the given files is judged by the same desktop
 * verdict the filter uses, and one tab-separated line is printed per message. The header is
 * decoded first. A copy carrying a verifiable filtered marker is skipped. Otherwise the verdict
 * decides between kept and removed, and a removal names its action and, for filter hits, its
 * category. The session is saved only when --count is given.
 */
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/MessageSources.h"
#include "apps/sorvex-filter/ToolError.h"

#include "filter/FilteredMarker.h"
#include "filter/HeaderToClassify.h"
#include "filter/Verdict.h"
#include "platform/mime/MimeHeader.h"

namespace filtertool {

namespace {

// One printed result. The action and category stay empty unless the message is removed.
struct MessageOutcome {
    QString status; // "kept", "removed" or "skipped"
    QString action;
    QString category;
    QString reason;
};

// Only the header lines of the message are parsed; the sender address is taken from its From
// field.
MessageOutcome classifyMessage(FilterSession &session, const QByteArray &message)
{
    const QList<QByteArray> rawLines = mime::headerLines(message);
    const filter::DecodedHeaderText header = filter::headerToClassify(rawLines);
    // Only the process run's own copies get no verdict, as in the receive run: a marker
    // anyone could write counts with a digest that verifies under the data folder's key.
    if (filter::isGenuineFilteredCopy(header.lines, rawLines, session.tables().dataDir()))
        return {QStringLiteral("skipped"), {}, {}, filter::FilteredMarkerLine};
    const QString sender = filter::TFilter::SenderAddress(mime::headerValue(header.lines, QStringLiteral("From")));
    const filter::Verdict verdict = filter::DesktopVerdict(session.filter(), header.text, sender);
    // A kept message shows the verdict's notice when it has one, and otherwise its reason.
    if (!verdict.removes())
        return {QStringLiteral("kept"), {}, {}, verdict.notice.isEmpty() ? verdict.reason : verdict.notice};
    const filter::FilterTables &tables = session.tables();
    // Only a verdict that comes from the category filter names a category. The filter's current
    // CategoryId is read right after DesktopVerdict has run, so it belongs to this message.
    // Removals from any other source leave the category empty.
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
    // The message files are resolved from the operands before the data folder is opened.
    const QStringList files = messageFiles(context.invocation.operands);

    FilterSession session(context.invocation);
    for (const QString &file : files) {
        readMessageFile(file, [&](const MessageHeader &message) {
            const MessageOutcome outcome = classifyMessage(session, message.header);
            context.out << message.source << '\t' << outcome.status << '\t' << outcome.action << '\t'
                        << outcome.category << '\t' << outcome.reason << '\n';
        });
    }
    // Without --count the session is never saved by this command.
    if (context.invocation.has(QStringLiteral("count")))
        session.save();
}

} // namespace filtertool
