#pragma once

#include "apps/common/CommandLine.h"

#include <QTextStream>

namespace postwick {

// The options and commands that set up local mailboxes ("users ...") and their remote POP3
// accounts ("entries ..."), for the program's command table.
QList<cli::Option> userCommandOptions();
QList<cli::Command> userCommands();

// Runs one of userCommands() on the data folder's users.mfd. Everything is checked before
// anything is written, and a command that fails half-way leaves nothing behind. Throws
// cli::UsageError for a wrong argument, std::runtime_error when the change is refused or
// cannot be made. A damaged file set aside on the way is told on err, one line each.
void runUserCommand(const cli::Invocation &invocation, const QString &dataDir, QTextStream &in, QTextStream &out,
                    QTextStream &err);

} // namespace postwick
