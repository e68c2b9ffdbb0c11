#pragma once

#include <QString>
#include <stdexcept>

namespace filtertool {

// A command that was understood but cannot be carried out (unreadable input, a refused
// change). main() prints its text as the one line on stderr and exits with
// cli::ExitFailure; a wrong argument is a cli::UsageError instead.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace filtertool
