/*
 * Builds postwick's option and command table once, with the nameless proxy command first and the
 * user commands after it. Arguments are parsed against that table after any /tray is rewritten.
 */
#include "apps/postwick/CommandLine.h"

#include "apps/postwick/UserCommands.h"

namespace postwick {

namespace {

const QString TrayOption = QStringLiteral("tray");
const QString HeadlessOption = QStringLiteral("headless");

cli::Program makeProgram()
{
    cli::Program p;
    p.name = QStringLiteral("postwick");
    p.description = QStringLiteral(
        "Without a command, postwick runs the mail proxy with its window; --headless runs it\n"
        "without windows, logging to Logs/log.txt in the data folder and to standard error,\n"
        "until SIGINT or SIGTERM. The commands set up the proxy's local mailboxes and the remote\n"
        "POP3 accounts it collects for them; a running proxy picks their changes up.");
    p.options = {
        cli::dataDirOption(),
        {HeadlessOption, {}, QStringLiteral("run without windows")},
        {TrayOption, {}, QStringLiteral("start in the notification area (also /tray)")},
    };
    p.options += userCommandOptions();
    p.programOptions = {cli::DataDirOption};
    // The nameless command runs the proxy: it takes no operands, and besides --data-dir only
    // --headless and --tray.
    p.commands = {{QString(), QString(), 0, 0, {HeadlessOption, TrayOption}, {}, {}}};
    p.commands += userCommands();
    p.notes = QStringLiteral(
        "Passwords: in a terminal each is asked for twice and not shown; otherwise the first line\n"
        "of standard input is read. An empty password is refused (users add --no-password makes a\n"
        "mailbox without one).");
    return p;
}

} // namespace

const cli::Program &program()
{
    // Built on the first call and then kept, so the Command pointers in an Invocation stay valid.
    static const cli::Program p = makeProgram();
    return p;
}

cli::Invocation parseArguments(const QStringList &arguments)
{
    QStringList normalized = arguments;
    // Rewritten before cli::parse runs, so even a /tray after "--" becomes --tray.
    for (QString &argument : normalized)
        if (argument.compare(QLatin1String("/tray"), Qt::CaseInsensitive) == 0)
            argument = QLatin1String("--") + TrayOption;
    return cli::parse(program(), normalized);
}

bool isWindowProgram(const cli::Invocation &invocation)
{
    // command is dereferenced only when help is unset, because parse leaves it null for help.
    return !invocation.help && invocation.command->name.isEmpty() && !invocation.has(HeadlessOption);
}

} // namespace postwick
