#pragma once

#include <QList>
#include <QSize>
#include <QToolButton>

class QAbstractItemView;
class QAction;
class QMenu;

// Parts the views of the work area share: their buttons, their popup menus and how their
// grids show marked rows.
namespace desktop {

// A button bound to an action, never smaller than its caption needs nor than the row's
// least size.
class ActionButton : public QToolButton {
public:
    ActionButton(QAction *action, QSize leastSize, QWidget *parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QSize m_leastSize;
};

// A popup menu of these actions, owned by `owner`; nullptr in the list is a separator.
QMenu *popupMenu(QWidget *owner, const QList<QAction *> &actions);
// Shows the menu where the grid is right-clicked.
void showOnRightClick(QAbstractItemView *grid, QMenu *menu);
// Marked rows look the same whether the grid has the focus or not.
void keepMarksVisible(QAbstractItemView *grid);

} // namespace desktop
