/*
 * Makes the friends view a NameListFrame over cdsFriends, with import listed before export in its
 * menu.
 */
#include "desktop/ui/FriendsFrame.h"

#include "desktop/mail/DataModule.h"

namespace desktop {

TFriendsFrame::TFriendsFrame(TDM &dm, NameListActions actions, QWidget *parent)
    : NameListFrame(QStringLiteral("FriendsFrame"), dm, dm.cdsFriends, QStringLiteral("grdFriends"), std::move(actions),
                    MenuOrder::ImportBeforeExport, parent)
{
}

} // namespace desktop
