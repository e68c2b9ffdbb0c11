#pragma once

#include <QString>

// The terminal a command-line program was started from.
namespace os {

// True when standard input is a terminal (a person types), false for a pipe or a file.
bool standardInputIsTerminal();

// Writes `prompt` to standard error and reads one line from standard input with the
// terminal's echo switched off, so that a password typed there is not shown. The echo is
// restored afterwards, also when the program is interrupted while it waits. Returns the
// line without its line end; the end of the input gives an empty text.
QString readHiddenLine(const QString &prompt);

} // namespace os
