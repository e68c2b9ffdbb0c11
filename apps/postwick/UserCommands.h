#pragma once

#include "apps/postwick/CommandLine.h"

#include <QTextStream>

namespace postwick {

// Runs "users ..." and "entries ..." on the data folder's users.mfd. Validates everything
// before it writes; throws UsageError for bad arguments or a refused change.
void runUserCommand(const Invocation &inv, const QString &dataDir, QTextStream &in, QTextStream &out);

// Option names the commands take a value for.
QStringList userCommandOptions();

} // namespace postwick
