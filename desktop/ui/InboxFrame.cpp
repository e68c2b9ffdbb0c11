/*
 * Builds and runs the InBox view over the data module's InBox table. The constructor makes the
 * view's own actions, the account tab bar, the popup menu and the buttons, then connects each
 * action. Every change of tab, rows or idleness ends in updateActions, which sets both the view's
 * actions and the data module's. rebuildAccountTabs refills the tabs for the logged identity, and
 * offerSenders is the shared path of the friends and black-list actions.
 */
#include "desktop/ui/InboxFrame.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/BoxRows.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>

#include <exception>

namespace desktop {

namespace {

using Kind = BoxGrid::CellKind;

// Field, cell kind and width of each grid column; the tick column holds the marks that Select all
// and UnSelect all set through setTicks.
const QList<BoxGrid::Column> InboxColumns{
    {QStringLiteral("Selected"), Kind::Tick, 3},       {QStringLiteral("attachment"), Kind::Attachment, 3},
    {QStringLiteral("from"), Kind::Text, 20},          {QStringLiteral("to"), Kind::Text, 20},
    {QStringLiteral("subject"), Kind::Text, 20},       {QStringLiteral("size"), Kind::Number, 12},
    {QStringLiteral("date"), Kind::DateTime, 22},      {QStringLiteral("organization"), Kind::Text, 20},
};

const QSize ButtonSize(85, 25);
// The InBox field holding a row's account id, matched against a tab's data in accountTabChosen.
const QString AccountField = QStringLiteral("idaccount");

// An account's description as a tab's caption, where "&" marks a shortcut letter.
QString tabCaption(const QString &description)
{
    // Example: a description "R&D" becomes "R&&D", so the tab reads "R&D" and no letter is
    // underlined.
    return QString(description).replace(u'&', QStringLiteral("&&"));
}

} // namespace

TInboxFrame::TInboxFrame(TDM &dm, InboxActions actions, QWidget *parent)
    : BoxFrame(QStringLiteral("svxInBox"), dm, dm.cdsInBox, InboxColumns, QStringLiteral("grdInBox"), actions.isIdle,
               parent),
      m_actions(std::move(actions))
{
    m_moveToDelBox = newAction("MoveToDelBox", QStringLiteral("Move to DelBox"));
    m_addToFriends = newAction("AddToFriends", QStringLiteral("Add to friends"));
    m_addToBlacklist = newAction("AddToBlacklist", QStringLiteral("Add to blacklist"));
    m_selectAll = newAction("SelectAll", QStringLiteral("Select all"));
    m_unselectAll = newAction("UnSelectAll", QStringLiteral("UnSelect all"));
    m_sendErrorMessage = newAction("SendErrorMessage", QStringLiteral("Send error message"));
    // The doubled "&&" shows one ampersand instead of marking a shortcut letter.
    m_sendErrorMessageAndDelete = newAction("SendErrorMessageAndDelete", QStringLiteral("Send error message && delete"));
    m_addToAddressBook = newAction("AddToAddressBook", QStringLiteral("Add to AddressBook"));

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tcAccounts"));
    m_tabs->setExpanding(false);
    m_tabs->addTab(allTabCaption());

    setPopupMenu({m_actions.addToFilter, m_addToFriends, m_addToBlacklist, m_actions.retrieveBody, nullptr,
                  m_moveToDelBox, nullptr, m_actions.complain, nullptr, m_selectAll, m_unselectAll, nullptr,
                  m_sendErrorMessage, m_sendErrorMessageAndDelete, nullptr, m_addToAddressBook});
    // The same six actions also appear as buttons of ButtonSize; the splitter gives the grid three
    // parts of the height to one part for the row header.
    QSplitter *splitter = layOut(m_tabs,
                                 {m_actions.addToFilter, m_addToFriends, m_addToBlacklist, m_actions.retrieveBody,
                                  m_moveToDelBox, m_actions.complain},
                                 ButtonSize);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    connect(m_moveToDelBox, &QAction::triggered, this, &TInboxFrame::moveToDelBox);
    connect(m_addToFriends, &QAction::triggered, this, &TInboxFrame::addToFriends);
    connect(m_addToBlacklist, &QAction::triggered, this, &TInboxFrame::addToBlacklist);
    connect(m_selectAll, &QAction::triggered, this, [this] { m_grid->setTicks(true); });
    connect(m_unselectAll, &QAction::triggered, this, [this] { m_grid->setTicks(false); });
    connect(m_tabs, &QTabBar::currentChanged, this, &TInboxFrame::accountTabChosen);
    // Only the "All" caption follows a language change, because account tabs show descriptions,
    // which are not translated.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this,
            [this] { m_tabs->setTabText(0, allTabCaption()); });

    updateActions();
    m_translator->formLoaded();
}

void TInboxFrame::updateActions()
{
    // Counts rows after the tab's filter, so an empty account tab turns these actions off even
    // when other accounts have mail.
    const bool rows = m_grid->shownRowCount() > 0;
    const bool ticked = m_grid->tickedCount() > 0;
    const bool idle = BoxFrame::idle();
    // Retrieving a body is off once any row is ticked; the five actions below need only shown rows
    // and no receive run.
    m_actions.retrieveBody->setEnabled(rows && !ticked && idle);
    for (QAction *action : {m_moveToDelBox, m_addToFriends, m_addToBlacklist, m_selectAll, m_unselectAll})
        action->setEnabled(rows && idle);
    // The dialogs these open (add to filter, complaint, error-message batch, address book)
    // are not built yet: the actions are shown and stay off whatever the box holds.
    for (QAction *action : {m_actions.addToFilter, m_actions.complain, m_sendErrorMessage,
                            m_sendErrorMessageAndDelete, m_addToAddressBook})
        action->setEnabled(false);
}

void TInboxFrame::moveToDelBox()
{
    // The acted rows go from the InBox table to the DelBox table, with the field "Prichina" set to
    // the data module's reason for moves out of the InBox; the result of moveRows is handed to
    // rememberMoves under Box::DelBox.
    m_dm.rememberMoves(Box::DelBox, moveRows(m_dm.cdsInBox, m_grid->actedIds(), m_dm.cdsDelBox,
                                             {{QStringLiteral("Prichina"), m_dm.movedFromInBoxReason()}}));
}

void TInboxFrame::addToFriends()
{
    offerSenders(m_dm.cdsFriends,
                 {m_translator->Translate(QStringLiteral("svxInBox.NoNewEMail4Friends"),
                                          QStringLiteral("No new e-mail addresses for adding to friend list")),
                  m_translator->Translate(QStringLiteral("svxInBox.QuestionAddToFriends"),
                                          QStringLiteral("Do you want to add e-mail addresses <%emails> to friends"))});
}

void TInboxFrame::addToBlacklist()
{
    offerSenders(m_dm.cdsBlackList,
                 {m_translator->Translate(QStringLiteral("svxInBox.NoNewEMail4BlackList"),
                                          QStringLiteral("No new e-mail addresses for add to Black List")),
                  m_translator->Translate(QStringLiteral("svxInBox.QuestionAddToBlacklist"),
                                          QStringLiteral("Add follow e-mail addresses <%emails> in to Black List"))});
}

// Senders of the acted rows that the list lacks are offered: if there are none, an information box
// appears; otherwise a yes/no question lists them, and only Yes appends each one as a new row.
void TInboxFrame::offerSenders(table::Table &list, const OfferTexts &texts)
{
    QList<int> rows;
    for (const qint64 id : m_grid->actedIds())
        rows.append(m_dm.cdsInBox.rowOfId(id));
    const QStringList senders = newSenders(m_dm.cdsInBox, rows, list);
    if (senders.isEmpty()) {
        ui::dialogs().message(this,
                              m_translator->Translate(QStringLiteral("svxInBox.Information"), QStringLiteral("Information")),
                              texts.nothingNew, ui::MessageIcon::Information, ui::MessageButtons::Ok);
        return;
    }
    // Example: senders a@x and b@y fill <%emails> as "a@x, b@y".
    const QString question = i18n::fillPlaceholder(texts.question, QStringLiteral("emails"),
                                                   senders.join(QStringLiteral(", ")));
    const ui::MessageAnswer answer = ui::dialogs().message(
        this, m_translator->Translate(QStringLiteral("svxInBox.Question"), QStringLiteral("Question")), question,
        ui::MessageIcon::Question, ui::MessageButtons::YesNo);
    if (answer != ui::MessageAnswer::Yes)
        return;
    // A failing post stops the loop: senders posted before it stay stored, those after it are not
    // tried, and the error text fills the translated NotSaved message.
    try {
        for (const QString &sender : senders)
            m_dm.postName(list, TDM::NewRow, sender); // never blank, so never refused
    } catch (const std::exception &error) {
        ui::dialogs().message(this, m_translator->Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                              i18n::fillPlaceholder(m_translator->Translate(QStringLiteral("svxInBox.NotSaved"),
                                                                            QStringLiteral("The list could not be "
                                                                                           "saved: <%error>")),
                                                    QStringLiteral("error"), QString::fromLocal8Bit(error.what())),
                              ui::MessageIcon::Error, ui::MessageButtons::Ok);
    }
}

QString TInboxFrame::allTabCaption() const
{
    return m_translator->Translate(QStringLiteral("InboxFrameTabControl"), QStringLiteral("All"));
}

void TInboxFrame::rebuildAccountTabs(qint64 loggedIdentityId, const QHash<qint64, QString> &failedAccounts)
{
    const QIcon failedIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    {
        // Signals stay blocked while the tabs are rebuilt, so currentChanged does not refilter the
        // grid for each passing tab; the one call after the block ends does that once.
        const QSignalBlocker quiet(m_tabs);
        // Every tab, "All" included, is removed and "All" is added again, so account tabs start at
        // index 1 in the accounts table's order.
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
        m_tabs->addTab(allTabCaption());
        const table::Table &accounts = m_dm.cdsAccounts;
        for (const int row : accounts.indexedRows()) {
            const QVariant identity = accounts.value(row, QStringLiteral("identity"));
            // Accounts of other identities, and accounts with no identity, get no tab.
            if (!identity.isValid() || identity.toLongLong() != loggedIdentityId)
                continue;
            const int tab = m_tabs->addTab(tabCaption(accounts.text(row, QStringLiteral("description"))));
            // The tab keeps the account's id, not its row, and the grid filter matches on that id.
            m_tabs->setTabData(tab, accounts.id(row));
            const auto failed = failedAccounts.constFind(accounts.id(row));
            if (failed != failedAccounts.cend()) {
                m_tabs->setTabIcon(tab, failedIcon);
                m_tabs->setTabToolTip(tab, *failed);
            }
        }
        m_tabs->setCurrentIndex(0);
    }
    // Called directly because the blocked setCurrentIndex emitted nothing; it drops any filter and
    // reruns the enabling rule.
    accountTabChosen(0);
}

// Each account's tab shows the rows of that account, found by id: two accounts of the same
// description keep apart.
void TInboxFrame::accountTabChosen(int tab)
{
    // Tab 0 carries no data, and QTabBar also returns an invalid QVariant for an index out of
    // range; both cases mean no filter.
    const QVariant account = m_tabs->tabData(tab);
    if (!account.isValid()) {
        m_grid->setRowFilter({});
    } else {
        const table::Table &box = m_dm.cdsInBox;
        const qint64 id = account.toLongLong();
        // The filter holds a reference to the data module's table and a copy of the id; rows with
        // an empty idaccount match no account tab.
        m_grid->setRowFilter([&box, id](int row) {
            const QVariant owner = box.value(row, AccountField);
            return owner.isValid() && owner.toLongLong() == id;
        });
    }
    updateActions();
}

} // namespace desktop
