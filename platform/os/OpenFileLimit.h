#pragma once

#include <QtGlobal>

namespace os {

// Raises this process's limit on open files (the soft limit) as far as the system lets it
// (the hard limit), since a program that keeps many files and connections open at once
// would otherwise meet the usual soft limit of 1024. Answers the limit now in force; -1
// where the system has no such limit or does not tell it.
qint64 raiseOpenFileLimit();

} // namespace os
