#pragma once

#include "apps/common/CommandLine.h"

#include <QTextStream>

// The commands of sorvex. Each checks the values of its command line before it opens the
// data folder and throws cli::UsageError for bad input (exit 2, nothing changed); a change
// that was understood but cannot be made throws another std::exception (exit 1).
namespace sorvexapp {

struct CommandContext {
    const cli::Invocation &invocation;
    QTextStream &in; // passwords
    QTextStream &out;
    QTextStream &err; // notices while the tables open
};

using CommandFunction = void (*)(CommandContext &context);

// One row of the command table: the parser's description and the function that runs it.
struct SorvexCommand {
    cli::Command command;
    CommandFunction run;
};

QList<cli::Option> identityOptions();
QList<SorvexCommand> identityCommands();
QList<cli::Option> accountOptions();
QList<SorvexCommand> accountCommands();
QList<cli::Option> runOptions();
QList<SorvexCommand> runCommands();

// The program's options and commands, for the parser and the usage text.
const cli::Program &program();

// Whether the arguments start the windows: no command, no help, nothing wrong.
bool isWindowProgram(const QStringList &arguments);

// Runs sorvex with the arguments after the program name. Results go to out; a failure is
// reported as exactly one line "sorvex: ..." on err. Returns the exit status.
int runSorvex(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err);

} // namespace sorvexapp
