#pragma once

#include <QString>

namespace os {

// Moves a file that cannot be used (damaged, or of another structure) out of the way
// instead of deleting it: it is renamed in its folder to "<name>.<yyyyMMdd-hhmmss>.bad",
// with "-2", "-3" and so on after the time when that name is taken. Returns the new path,
// or the empty text when the file could not be renamed (error, when given, says why).
QString setAside(const QString &path, QString *error = nullptr);

} // namespace os
