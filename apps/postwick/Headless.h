#pragma once

#include "apps/common/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

namespace postwick {

// Runs the proxy without windows until SIGINT or SIGTERM; returns the exit status:
// cli::ExitFailure with one line on `err` when the proxy cannot start (a data folder that
// cannot take files, a POP3 server that cannot listen).
int runHeadless(QCoreApplication &app, const cli::Invocation &invocation, QTextStream &err);

} // namespace postwick
