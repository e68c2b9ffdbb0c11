#pragma once

#include "apps/common/CommandLine.h"

#include <QString>
#include <QTextStream>

// The commands of sorvex-filter. The command line is checked before a command runs; each
// command checks its values before it opens the data folder, throws ToolError (or the
// engine's own errors) on failure and writes the tables only after everything it does has
// succeeded.
namespace filtertool {

struct CommandContext {
    const cli::Invocation &invocation; // the data folder is opened by the command, after its checks
    QTextStream &out;
};

using CommandFunction = void (*)(CommandContext &context);

struct ToolCommand {
    cli::Command command;
    CommandFunction run;
};

// The program's options and commands, for the parser and the usage text.
const cli::Program &program();

// The function that runs the parsed command.
CommandFunction commandFunction(const cli::Command &command);

void runClassify(CommandContext &context);
void runImport(CommandContext &context);
void runExport(CommandContext &context);
// "friends list|add|remove" and "blacklist list|add|remove", told apart by the command's words.
void runNameList(CommandContext &context);
void runCategoriesList(CommandContext &context);
void runCategoriesAdd(CommandContext &context);
void runCategoriesRemove(CommandContext &context);
void runExpressionsList(CommandContext &context);
void runExpressionsAdd(CommandContext &context);
void runExpressionsRemove(CommandContext &context);

} // namespace filtertool
