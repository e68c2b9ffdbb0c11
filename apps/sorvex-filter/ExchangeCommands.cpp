#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/ToolError.h"

#include "filter/FilterExchange.h"

#include <QDir>
#include <QFileInfo>

namespace filtertool {

namespace {

// "FILE:LINE: reason" for a bad line, "FILE: reason" for a file that cannot be read.
ToolError exchangeFailure(const QString &path, const filter::ExchangeError &error)
{
    QString reason = QString::fromStdString(error.what());
    if (error.lineNumber() <= 0)
        return ToolError(reason);
    const QString linePrefix = QStringLiteral("line %1: ").arg(error.lineNumber());
    if (reason.startsWith(linePrefix))
        reason.remove(0, linePrefix.size());
    return ToolError(QStringLiteral("%1:%2: %3").arg(path).arg(error.lineNumber()).arg(reason));
}

QString counted(int count, const QString &singular, const QString &plural)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

} // namespace

void runImport(CommandContext &context)
{
    const QString &path = context.invocation.operands.first();

    FilterSession session(context.invocation);
    // The rows imported before a bad line stay in memory only: nothing is saved then.
    filter::ImportResult result;
    try {
        result = filter::ImportFilters(session.filter(), path);
    } catch (const filter::ExchangeError &error) {
        throw exchangeFailure(path, error);
    }
    if (!result.headerMatched)
        throw ToolError(QStringLiteral("%1: not a filter exchange file").arg(path));
    session.save();
    context.out << "added " << counted(result.categoriesAdded, QStringLiteral("category"), QStringLiteral("categories"))
                << " and "
                << counted(result.expressionsAdded, QStringLiteral("expression"), QStringLiteral("expressions"))
                << '\n';
}

void runExport(CommandContext &context)
{
    const QString &path = context.invocation.operands.first();
    // Refused before the data folder is opened, since opening may write the built-in rows.
    if (!QFileInfo(path).absoluteDir().exists())
        throw ToolError(QStringLiteral("cannot write %1: its folder does not exist").arg(path));

    FilterSession session(context.invocation);
    filter::ExportFilters(session.filter(), path);
}

} // namespace filtertool
