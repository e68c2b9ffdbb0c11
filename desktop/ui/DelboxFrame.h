#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QPlainTextEdit;

namespace i18n {
class TTranslator;
}

namespace desktop {

class BoxGrid;
class TDM;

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
class TDelboxFrame : public QWidget {
    Q_OBJECT
public:
    // The data module and the actions outlive the frame.
    TDelboxFrame(TDM &dm, DelboxActions actions, QWidget *parent = nullptr);

    // SelectedCount: the ticked rows shown.
    int selectedCount() const;
    // Unticks every row (a run emptied the box).
    void resetSelection();
    // The rows shown (the count the mode caption carries).
    int rowCount() const;
    // The id of the current row; -1 for none.
    qint64 currentRowId() const;
    // The data module's EnableActions for this view's own action; the enabling rules then
    // run again.
    void setViewActionsEnabled(bool on);
    // The enabling rules.
    void updateActions();

Q_SIGNALS:
    void rowCountChanged(int rows);

private:
    void moveToInBox();
    bool idle() const;

    TDM &m_dm;
    DelboxActions m_actions;
    i18n::TTranslator *m_translator;
    BoxGrid *m_grid;
    QAction *m_moveToInBox;
    bool m_viewActionsOn = true;
};

} // namespace desktop
