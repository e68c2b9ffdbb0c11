#pragma once

#include <QString>
#include <stdexcept>

namespace filtertool {

// A failure the user caused or can fix (bad arguments, unreadable input, a refused change).
// main() prints its text as the one line on stderr and exits with status 2.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace filtertool
