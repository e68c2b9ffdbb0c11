#pragma once

#include <QCoreApplication>
#include <QTextStream>

namespace postwick {

// Runs the proxy without windows until SIGINT or SIGTERM; returns the exit status (1 when
// the POP3 server cannot listen).
int runHeadless(QCoreApplication &app, const QString &dataDir, QTextStream &err);

} // namespace postwick
