/*
 * Small helpers the work-area views share: a tool button sized by an action's caption and a least
 * size, popup menus built from action lists, right-click display of those menus, and a palette
 * that keeps marked rows coloured.
 */
#include "desktop/ui/ViewParts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>

namespace desktop {

ActionButton::ActionButton(QAction *action, QSize leastSize, QWidget *parent)
    : QToolButton(parent), m_leastSize(leastSize)
{
    setDefaultAction(action);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

QSize ActionButton::sizeHint() const
{
    // Width and height grow separately: a 60×22 hint with a least size of 80×20 gives 80×22.
    return QToolButton::sizeHint().expandedTo(m_leastSize);
}

QMenu *popupMenu(QWidget *owner, const QList<QAction *> &actions)
{
    auto *menu = new QMenu(owner);
    for (QAction *action : actions) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    return menu;
}

void showOnRightClick(QAbstractItemView *grid, QMenu *menu)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so the connection ends with the menu. The position is
    // in viewport coordinates, hence the viewport's mapping.
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu, [grid, menu](const QPoint &position) {
        menu->popup(grid->viewport()->mapToGlobal(position));
    });
}

void keepMarksVisible(QAbstractItemView *grid)
{
    QPalette colours = grid->palette();
    // The inactive colour group takes the active highlight colours, so losing focus changes
    // nothing.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(colours);
}

} // namespace desktop
