#pragma once

#include "desktop/ui/BoxGrid.h"

#include <functional>

class QAction;

namespace desktop {

// The data module's actions the DelBox view shows and enables; the caller makes them and
// runs what they do.
struct DelboxActions {
    QAction *retrieveBody = nullptr;
    QAction *complain = nullptr;
    std::function<bool()> isIdle; // no receive run is going
};

// The DelBox view ("svxDelBox"): the grid over the DelBox with the verdict's action and
// reason, its buttons and popup menu, and the header of the current row below a splitter,
// closed at first. It moves rows back to the InBox and enables its actions by what the box
// shows.
class TDelboxFrame : public BoxFrame {
    Q_OBJECT
public:
    // The data module and the actions outlive the frame.
    TDelboxFrame(TDM &dm, DelboxActions actions, QWidget *parent = nullptr);

    void updateActions() override;

private:
    void moveToInBox();

    DelboxActions m_actions;
    QAction *m_moveToInBox;
};

} // namespace desktop
