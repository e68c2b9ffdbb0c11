#include "apps/postwick/CommandLine.h"

namespace postwick {

Invocation parseInvocation(const QStringList &arguments, const QStringList &valueOptions)
{
    Invocation inv;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        const bool beforeCommand = inv.words.isEmpty();
        if (beforeCommand && arg == QLatin1String("--data-dir")) {
            if (++i >= arguments.size())
                throw UsageError(QStringLiteral("--data-dir needs a folder"));
            inv.dataDir = arguments[i];
        } else if (beforeCommand && arg == QLatin1String("--headless")) {
            inv.headless = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            inv.help = true;
        } else if (beforeCommand && arg.compare(QLatin1String("/tray"), Qt::CaseInsensitive) == 0) {
            continue; // the window program's option; nothing to do without windows
        } else if (arg.startsWith(QLatin1String("--"))) {
            const QString name = arg.mid(2);
            if (beforeCommand || !valueOptions.contains(name))
                throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(arg));
            if (++i >= arguments.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(arg));
            if (inv.options.contains(name))
                throw UsageError(QStringLiteral("%1 is given twice").arg(arg));
            inv.options.insert(name, arguments[i]);
        } else {
            inv.words.append(arg);
        }
    }
    if (inv.headless && !inv.words.isEmpty())
        throw UsageError(QStringLiteral("--headless takes no command"));
    return inv;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: postwick [--data-dir DIR] [/tray]\n"
        "       postwick [--data-dir DIR] --headless\n"
        "       postwick [--data-dir DIR] COMMAND\n"
        "\n"
        "Without a command, postwick runs the mail proxy with its window (/tray, in any letter\n"
        "case: start in the notification area); --headless runs it without windows, logging to\n"
        "Logs/log.txt and to stderr, until SIGINT or SIGTERM.\n"
        "\n"
        "Commands (passwords are read from the first line of standard input):\n"
        "  users list\n"
        "  users add MAILBOX [--full-name NAME] [--folder DIR]   default folder: MailDB/MAILBOX/\n"
        "  users remove MAILBOX                                  the folder stays on disk\n"
        "  entries add MAILBOX --server HOST [--port N] --login NAME [--connection NAME]\n"
        "  entries list MAILBOX\n"
        "\n"
        "The data folder defaults to \"sorvex\" under the user's data folder.\n"
        "Exit status: 0 on success, 1 when the proxy cannot start, 2 for a bad command.\n");
}

} // namespace postwick
