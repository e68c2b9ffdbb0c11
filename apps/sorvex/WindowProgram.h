#pragma once

#include "apps/common/CommandLine.h"

class QApplication;

namespace sorvexapp {

// The desktop client as its user starts it, without a command: the connectivity check, the
// splash window, the main window and the data module, the login; then the windows run until
// the main window closes. Returns the exit status: 0 also when the user cancels the login.
int runWindowProgram(QApplication &app, const cli::Invocation &invocation);

} // namespace sorvexapp
