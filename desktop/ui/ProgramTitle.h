#pragma once

#include <QString>

namespace desktop {

// The program's title: the main window's caption until the login sets it, and the caption of
// the program's own message boxes.
inline const QString ProgramTitle = QStringLiteral("Velto Sorvex");

} // namespace desktop
