/*
 * Parses the arguments, runs the chosen command and turns any exception it throws into one stderr
 * line and an exit status. Usage errors give cli::ExitUsage and the rest give cli::ExitFailure.
 */
#include "apps/sorvex-filter/Tool.h"

#include "apps/sorvex-filter/Commands.h"

#include "filter/Filter.h"

namespace filtertool {

namespace {

QString expressionFailure(const filter::ExpressionError &error)
{
    QString message = QString::fromStdString(error.what());
    const QString prefix = QStringLiteral("expression %1: ").arg(error.exprId());
    // The exception text may already begin with "expression N: ", and removing it keeps the id
    // from appearing twice in the line.
    if (message.startsWith(prefix))
        message.remove(0, prefix.size());
    return QStringLiteral("expression %1 cannot be used: %2").arg(error.exprId()).arg(message);
}

} // namespace

int runTool(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString failure;
    int status = cli::ExitFailure;
    try {
        const cli::Invocation invocation = cli::parse(program(), arguments);
        if (invocation.help) {
            out << cli::usageText(program());
            return cli::ExitSuccess;
        }
        CommandContext context{invocation, out};
        commandFunction(*invocation.command)(context);
        return cli::ExitSuccess;
    } catch (const cli::UsageError &error) {
        failure = QString::fromStdString(error.what());
        status = cli::ExitUsage;
    } catch (const filter::ExpressionError &error) {
        failure = expressionFailure(error);
    } catch (const std::exception &error) { // ToolError, table::FileError and the like
        failure = QString::fromStdString(error.what());
    }
    // out is flushed before err is written, so results printed before the failure come out ahead
    // of its line.
    out.flush();
    err << "sorvex-filter: " << cli::oneLine(failure) << '\n';
    err.flush();
    return status;
}

} // namespace filtertool
