#pragma once

#include <QString>

namespace os {

// The folder both programs keep their files in: `overrideDir` when it is not empty,
// otherwise "sorvex" under the user's data location ($XDG_DATA_HOME, normally
// ~/.local/share). The folder is created when missing (0700); throws std::runtime_error with
// a one-line reason naming it when it cannot be created, belongs to another user, can be
// written by other users (group or others), or a file cannot be written in it.
QString dataFolder(const QString &overrideDir = {});

} // namespace os
