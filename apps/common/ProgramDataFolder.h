#pragma once

#include "apps/common/CommandLine.h"

namespace cli {

// The data folder the command line names with --data-dir, or the default one; created when
// missing and checked to take files. Throws std::runtime_error with one line that says what
// is wrong, where, and the way out.
QString dataFolder(const Invocation &invocation);

} // namespace cli
