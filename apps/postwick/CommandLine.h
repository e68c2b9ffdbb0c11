#pragma once

#include "apps/common/CommandLine.h"

namespace postwick {

// The program's options and commands, for the parser and the usage text.
const cli::Program &program();

// Reads the arguments after the program name; "/tray" in any letter case stands for --tray,
// the window program's way of starting in the notification area. Throws cli::UsageError.
cli::Invocation parseArguments(const QStringList &arguments);

// True when the arguments ask for the proxy with its windows (no command, no --headless).
bool isWindowProgram(const cli::Invocation &invocation);

} // namespace postwick
