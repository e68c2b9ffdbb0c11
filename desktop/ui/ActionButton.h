#pragma once

#include <QSize>
#include <QToolButton>

class QAction;

namespace desktop {

// A button bound to an action: it shows the action's caption (translated with the action,
// so the button itself carries no name) and follows its enabled state. Never smaller than
// its caption needs nor than the least size given.
class ActionButton : public QToolButton {
public:
    ActionButton(QAction *action, QSize leastSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize m_leastSize;
};

} // namespace desktop
