/*
 * Tool button that shows only its action's text and reports a size hint no smaller than the least
 * size given at construction.
 */
#include "desktop/ui/ActionButton.h"

namespace desktop {

ActionButton::ActionButton(QAction *action, QSize leastSize, QWidget *parent)
    : QToolButton(parent), m_leastSize(leastSize)
{
    setDefaultAction(action);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

QSize ActionButton::sizeHint() const
{
    return QToolButton::sizeHint().expandedTo(m_leastSize);
}

QSize ActionButton::minimumSizeHint() const
{
    // Returning the full hint keeps layouts from shrinking the button below it.
    return sizeHint();
}

} // namespace desktop
