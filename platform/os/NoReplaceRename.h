#pragma once

#include <QString>

namespace os {

enum class RenameOutcome { Renamed, TargetExists, Failed };

// Gives the file `from` the name `to` unless a file of that name exists, in one step that
// never replaces or truncates anything, also when the other file appears at the last
// moment. QFile::rename cannot promise that: when its rename finds the target there, it
// falls back to copying over it. On Failed, error (when given) says why.
RenameOutcome renameWithoutReplacing(const QString &from, const QString &to, QString *error = nullptr);

} // namespace os
