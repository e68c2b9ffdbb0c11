#pragma once

#include <QStringList>

namespace proxy {

// Whether "/tray" (in any letter case) is one of the program's arguments: the window
// program then starts in the notification area instead of showing its window.
bool startsInTray(const QStringList &arguments);

} // namespace proxy
