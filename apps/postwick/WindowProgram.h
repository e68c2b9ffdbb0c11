#pragma once

#include "apps/common/CommandLine.h"

#include <QApplication>

namespace postwick {

// Runs the proxy with its windows until the main window is closed; returns the exit status.
// When the proxy cannot start at all (a data folder that cannot take files, say) a message
// box says why and where, and the status is cli::ExitFailure. --tray starts it in the
// notification area.
int runWindowProgram(QApplication &app, const cli::Invocation &invocation);

} // namespace postwick
