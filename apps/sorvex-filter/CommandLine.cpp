/*
 * Parses the command line in two stages. parseInvocation reads the program's own options, which
 * must come before the command word: help, and --data-dir given either as a separate value or as
 * "=value". It then splits off the command and the rest of the arguments. takeOptions and
 * expectOperands then check one command's arguments: its known flag options, each at most once,
 * and an exact operand count. All failures are reported as ToolError with a one-line message.
 */
#include "apps/sorvex-filter/CommandLine.h"

#include "apps/sorvex-filter/ToolError.h"

namespace filtertool {

namespace {

const QString DataDirOption = QStringLiteral("--data-dir");

// Anything starting with "-" counts, "--" included, except a lone "-", which stays an operand.
bool isOption(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
}

} // namespace

Invocation parseInvocation(const QStringList &arguments)
{
    Invocation invocation;
    int i = 0;
    // Only the leading run of options is read here. The first non-option argument is the command,
    // and everything after it belongs to the command, even if it starts with "-".
    for (; i < arguments.size() && isOption(arguments[i]); ++i) {
        const QString &argument = arguments[i];
        // Help returns at once, so the options after it are not checked and no command is needed.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            invocation.help = true;
            return invocation;
        }
        // The next argument is taken as the folder whatever it looks like. When --data-dir is
        // given more than once, the last value wins.
        if (argument == DataDirOption) {
            if (++i == arguments.size() || arguments[i].isEmpty())
                throw ToolError(QStringLiteral("--data-dir needs a folder"));
            invocation.dataDir = arguments[i];
        } else if (argument.startsWith(DataDirOption + QLatin1Char('='))) {
            // For example, "--data-dir=/tmp/x" gives "/tmp/x"; "--data-dir=" leaves an empty
            // folder and throws.
            invocation.dataDir = argument.mid(DataDirOption.size() + 1);
            if (invocation.dataDir.isEmpty())
                throw ToolError(QStringLiteral("--data-dir needs a folder"));
        } else {
            throw ToolError(QStringLiteral("unknown option %1 (try --help)").arg(argument));
        }
    }
    if (i == arguments.size())
        throw ToolError(QStringLiteral("no command given (try --help)"));
    invocation.command = arguments[i];
    invocation.arguments = arguments.mid(i + 1);
    return invocation;
}

QString usageText()
{
    return QStringLiteral("Usage: sorvex-filter [--data-dir DIR] COMMAND\n"
                          "\n"
                          "Uses the filter tables, friends and black list of the data folder\n"
                          "(default: \"sorvex\" under the user's data folder).\n"
                          "\n"
                          "Commands:\n"
                          "  classify [--count] MESSAGE...   decide for each message whether it is kept or\n"
                          "                                  removed; MESSAGE is a message file, an mbox file\n"
                          "                                  or a maildir folder. Prints: source, kept/removed,\n"
                          "                                  action, category, reason (tab-separated).\n"
                          "                                  --count adds the hits to the tables.\n"
                          "  import FILE                     add the filters of an exchange file\n"
                          "  export FILE                     write all filters to an exchange file\n"
                          "  friends list|add ADDRESS|remove ADDRESS\n"
                          "  blacklist list|add NAME|remove NAME\n"
                          "  categories                      show the categories and their expressions\n"
                          "\n"
                          "Exit status: 0 on success, 2 on any error (one line on stderr).\n");
}

// `given` collects the option arguments found and is also read. An option already in it, whether
// from this call or from before, is reported as given twice.
QStringList takeOptions(const QStringList &arguments, const QStringList &known, QStringList &given)
{
    QStringList operands;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // After "--", every argument is an operand, including ones starting with "-".
        if (optionsEnded || !isOption(argument)) {
            operands.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (known.contains(argument) && !given.contains(argument)) {
            given.append(argument);
        } else {
            throw ToolError(given.contains(argument) ? QStringLiteral("option %1 given twice").arg(argument)
                                                     : QStringLiteral("unknown option %1 (try --help)").arg(argument));
        }
    }
    return operands;
}

// For example, a count of 1 with operands "a" and "b" throws "CMD: unexpected argument b", naming
// the first extra operand.
void expectOperands(const QStringList &operands, int count, const QString &command, const QString &what)
{
    if (operands.size() < count)
        throw ToolError(QStringLiteral("%1 needs %2").arg(command, what));
    if (operands.size() > count)
        throw ToolError(QStringLiteral("%1: unexpected argument %2").arg(command, operands[count]));
}

} // namespace filtertool
