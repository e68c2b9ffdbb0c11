#pragma once

#include <QStringList>
#include <QTextStream>

namespace filtertool {

// Runs sorvex-filter with the arguments after the program name. Results go to out; a
// failure is reported as exactly one line "sorvex-filter: ..." on err. Returns the exit
// status (cli::ExitSuccess, cli::ExitFailure, cli::ExitUsage).
int runTool(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace filtertool
