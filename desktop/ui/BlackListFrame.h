#pragma once

#include "desktop/ui/NameListFrame.h"

namespace desktop {

// The black-list view ("BlackListFrame") over the data module's cdsBlackList, with the
// actions AddBlackList and BlackListRemove. Its popup menu has "Export" before "Import".
class TBlackListFrame : public NameListFrame {
    Q_OBJECT
public:
    // The data module and the actions outlive the frame.
    TBlackListFrame(TDM &dm, NameListActions actions, QWidget *parent = nullptr);
};

} // namespace desktop
