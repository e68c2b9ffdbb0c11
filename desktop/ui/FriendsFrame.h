#pragma once

#include "desktop/ui/NameListFrame.h"

namespace desktop {

// The friends view ("FriendsFrame") over the data module's cdsFriends, with the actions
// AddFriends and FriendsRemove.
class TFriendsFrame : public NameListFrame {
    Q_OBJECT
public:
    // The data module and the actions outlive the frame.
    TFriendsFrame(TDM &dm, NameListActions actions, QWidget *parent = nullptr);
};

} // namespace desktop
