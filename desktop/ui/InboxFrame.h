#pragma once

#include "desktop/ui/BoxGrid.h"

#include <QHash>

#include <functional>

class QAction;
class QTabBar;

namespace table {
class Table;
}

namespace desktop {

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
class TInboxFrame : public BoxFrame {
    Q_OBJECT
public:
    // The data module and the actions outlive the frame.
    TInboxFrame(TDM &dm, InboxActions actions, QWidget *parent = nullptr);

    void updateActions() override;
    // The tabs after a receive run: "All" and one per account of the identity, in the
    // accounts table's order; "All" chosen. The tab of an account in failedAccounts (id to
    // why it failed) carries a warning picture and the reason as its tooltip.
    void rebuildAccountTabs(qint64 loggedIdentityId, const QHash<qint64, QString> &failedAccounts = {});

private:
    struct OfferTexts {
        QString nothingNew;
        QString question;
    };

    void moveToDelBox();
    void offerSenders(table::Table &list, const OfferTexts &texts);
    void addToFriends();
    void addToBlacklist();
    void accountTabChosen(int tab);
    QString allTabCaption() const;

    InboxActions m_actions;
    QTabBar *m_tabs;
    QAction *m_moveToDelBox;
    QAction *m_addToFriends;
    QAction *m_addToBlacklist;
    QAction *m_selectAll;
    QAction *m_unselectAll;
    QAction *m_sendErrorMessage;
    QAction *m_sendErrorMessageAndDelete;
    QAction *m_addToAddressBook;
};

} // namespace desktop
