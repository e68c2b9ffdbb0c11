#pragma once

#include <QIcon>

namespace desktop {

// The pictures of the desktop program: toolbar actions, the work-area modes, the program
// itself, and the cell pictures of the InBox and DelBox grids.
enum class Picture {
    ReceiveMail,
    ProcessMail,
    ProcessRun,
    Settings,
    ModeInBox,
    ModeDelBox,
    ModeFilters,
    ModeFriends,
    ModeBlackList,
    Program,
    Ticked,
    Unticked,
    Attachment,
    ActionErrorMessage, // a row whose category answers with a fake delivery failure
    ActionHeaderCopy,   // a row whose header is mailed to the account's owner
};

// The picture from the desktop's icon theme where the freedesktop naming has a fitting
// name, otherwise, and whenever the theme lacks it, the one drawn for this program (an SVG
// bundled as a Qt resource, so the program looks right with or without a theme).
QIcon picture(Picture which);

} // namespace desktop
