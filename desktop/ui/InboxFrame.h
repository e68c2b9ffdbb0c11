#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QPlainTextEdit;
class QTabBar;

namespace i18n {
class TTranslator;
}
namespace table {
class Table;
}

namespace desktop {

class BoxGrid;
class TDM;

// The data module's actions the InBox view shows and enables; the caller makes them and
// runs what they do.
struct InboxActions {
    QAction *addToFilter = nullptr;
    QAction *retrieveBody = nullptr;
    QAction *complain = nullptr;
    std::function<bool()> isIdle; // no receive run is going
};

// The InBox view ("svxInBox"): the account tabs, the grid over the InBox with its buttons
// and popup menu, and the header of the current row below a splitter. It moves rows to the
// DelBox, offers senders for the friends list and the black list, ticks rows, and enables
// its actions and the data module's by what the box shows.
class TInboxFrame : public QWidget {
    Q_OBJECT
public:
    // The data module and the actions outlive the frame.
    TInboxFrame(TDM &dm, InboxActions actions, QWidget *parent = nullptr);

    // SelectedCount: the ticked rows shown.
    int selectedCount() const;
    // Unticks every row (a run emptied or refilled the box).
    void resetSelection();
    // The rows shown (the count the mode caption carries).
    int rowCount() const;
    // The id of the current row; -1 for none.
    qint64 currentRowId() const;
    // The data module's EnableActions for this view's own actions; the enabling rules then
    // run again, so what the box forbids stays off.
    void setViewActionsEnabled(bool on);
    // The enabling rules.
    void updateActions();
    // The tabs after a receive run: "All" and one per account of the identity, in the
    // accounts table's order; "All" chosen.
    void rebuildAccountTabs(qint64 loggedIdentityId);

Q_SIGNALS:
    void rowCountChanged(int rows);

private:
    struct OfferTexts {
        QString nothingNew;
        QString question;
    };

    QAction *newAction(const char *name, const QString &caption);
    void moveToDelBox();
    void offerSenders(table::Table &list, const OfferTexts &texts);
    void addToFriends();
    void addToBlacklist();
    void accountTabChosen(int tab);
    QString allTabCaption() const;
    bool idle() const;

    TDM &m_dm;
    InboxActions m_actions;
    i18n::TTranslator *m_translator;
    QTabBar *m_tabs;
    BoxGrid *m_grid;
    QAction *m_moveToDelBox;
    QAction *m_addToFriends;
    QAction *m_addToBlacklist;
    QAction *m_selectAll;
    QAction *m_unselectAll;
    QAction *m_sendErrorMessage;
    QAction *m_sendErrorMessageAndDelete;
    QAction *m_addToAddressBook;
    bool m_viewActionsOn = true;
};

} // namespace desktop
