#include "apps/sorvex-filter/Tool.h"

#include "apps/sorvex-filter/CommandLine.h"
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/ToolError.h"

#include "filter/Filter.h"

namespace filtertool {

namespace {

QString expressionFailure(const filter::ExpressionError &error)
{
    QString message = QString::fromStdString(error.what());
    const QString prefix = QStringLiteral("expression %1: ").arg(error.exprId());
    if (message.startsWith(prefix))
        message.remove(0, prefix.size());
    return QStringLiteral("expression %1 cannot be used: %2").arg(error.exprId()).arg(message);
}

void runCommand(const QStringList &arguments, QTextStream &out)
{
    const Invocation invocation = parseInvocation(arguments);
    if (invocation.help) {
        out << usageText();
        return;
    }
    const Command *command = findCommand(invocation.command);
    if (!command)
        throw ToolError(QStringLiteral("unknown command %1 (try --help)").arg(invocation.command));
    CommandContext context{invocation.dataDir, out};
    command->run(invocation.arguments, context);
}

// Line breaks inside an error text would break the one-line promise.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

int runTool(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString failure;
    try {
        runCommand(arguments, out);
        return ExitSuccess;
    } catch (const filter::ExpressionError &error) {
        failure = expressionFailure(error);
    } catch (const std::exception &error) { // ToolError, table::FileError and the like
        failure = QString::fromStdString(error.what());
    }
    out.flush();
    err << "sorvex-filter: " << oneLine(failure) << '\n';
    err.flush();
    return ExitFailure;
}

} // namespace filtertool
