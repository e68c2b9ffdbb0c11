/*
 * Builds the command table and the program description once and runs the command a parsed command
 * line names. runSorvex turns every exception into one error line and an exit status:
 * cli::ExitUsage for cli::UsageError and cli::ExitFailure for anything else.
 */
#include "apps/sorvex/Commands.h"

#include "platform/os/CaughtException.h"

namespace sorvexapp {

namespace {

void printUsage(CommandContext &context)
{
    context.out << cli::usageText(program());
}

// Every command of the program, one row each: the parser's description and its function.
QList<SorvexCommand> commandTable()
{
    QList<SorvexCommand> table{
        // without a command the program starts its windows (main.cpp); here the text says how
        {{QString(), QString(), 0, 0, {}, {}, {}}, printUsage},
    };
    table += identityCommands();
    table += accountCommands();
    table += runCommands();
    return table;
}

const QList<SorvexCommand> &commands()
{
    // Function-local statics are built on first use, so the table is made once and the same
    // reference is returned afterwards.
    static const QList<SorvexCommand> table = commandTable();
    return table;
}

cli::Program makeProgram()
{
    cli::Program p;
    p.name = QStringLiteral("sorvex");
    p.description = QStringLiteral(
        "The desktop client of Sorvex. The commands set up its identities (the local users, each\n"
        "with a password that may be empty) and their mail accounts, and receive their mail. Without\n"
        "a command it starts its windows.");
    p.options = {cli::dataDirOption()};
    p.options += identityOptions();
    p.options += accountOptions();
    p.options += runOptions();
    p.programOptions = {cli::DataDirOption};
    for (const SorvexCommand &entry : commands())
        p.commands.append(entry.command);
    p.notes = QStringLiteral(
        "Passwords: in a terminal each is asked for twice and not shown; otherwise the first line\n"
        "of standard input is read (none: the empty password). They are stored hashed (identities)\n"
        "or encrypted (accounts), never in the clear.");
    return p;
}

} // namespace

const cli::Program &program()
{
    static const cli::Program p = makeProgram();
    return p;
}

bool isWindowProgram(const QStringList &arguments)
{
    try {
        const cli::Invocation invocation = cli::parse(program(), arguments);
        // A usage error gives false here, so the command line goes on to runSorvex, which reports
        // it.
        return !invocation.help && invocation.command->name.isEmpty();
    } catch (const cli::UsageError &) {
        return false; // runSorvex reports it
    }
}

int runSorvex(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err)
{
    QString failure;
    int status = cli::ExitFailure;
    try {
        const cli::Invocation invocation = cli::parse(program(), arguments);
        if (invocation.help) {
            out << cli::usageText(program());
            return cli::ExitSuccess;
        }
        CommandContext context{invocation, in, out, err};
        // Each entry whose name matches the invocation's command is run. Command functions signal
        // failure only by throwing.
        for (const SorvexCommand &entry : commands())
            if (entry.command.name == invocation.command->name)
                entry.run(context);
        return cli::ExitSuccess;
    } catch (const cli::UsageError &error) {
        failure = QString::fromStdString(error.what());
        status = cli::ExitUsage;
    } catch (...) { // table::FileError, secrets::SecretError, out of memory and the like
        failure = os::caughtExceptionText();
    }
    // Output is flushed before the error line, so whatever the command printed comes first.
    out.flush();
    err << "sorvex: " << cli::oneLine(failure) << '\n';
    err.flush();
    return status;
}

} // namespace sorvexapp
