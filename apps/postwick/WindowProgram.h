#pragma once

#include <QApplication>
#include <QString>

namespace postwick {

// Whether the arguments ask for the window program (no command, no --headless, no --help),
// so that main() creates a QApplication only then. Arguments that do not parse answer false:
// the command-line path reports them.
bool wantsWindowProgram(int argc, char *argv[]);

// Runs the proxy with its windows until the main window is closed; returns the exit status
// (1 when the proxy cannot start at all). "/tray" among the arguments starts it in the
// notification area.
int runWindowProgram(QApplication &app, const QString &dataDir);

} // namespace postwick
