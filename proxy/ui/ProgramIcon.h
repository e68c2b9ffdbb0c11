#pragma once

#include <QIcon>
#include <QString>

namespace proxy {

// The application's title: message boxes of the window program carry it as their caption.
inline const QString ProgramTitle = QStringLiteral("Postwick");

// The program's icon (main window and notification area), drawn rather than shipped so the
// program needs no image format plug-in.
QIcon programIcon();

} // namespace proxy
