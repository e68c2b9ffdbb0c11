#pragma once

#include <QString>
#include <QStringList>

namespace os {

// The file names of the running processes' programs, from a /proc file system: each
// process's executable, the first word of its command line (argv[0]) and, for a script run
// through its "#!" line, the script's.
// Processes that cannot be read (another user's, or gone meanwhile) are left out. Sorted,
// each name once.
QStringList runningProgramNames(const QString &procFolder = QStringLiteral("/proc"));

} // namespace os
