/*
 * Shows the local users in a dialog and turns the button pressed into a choice the caller reads
 * after the dialog closes. fillList rebuilds every line from m_data.users and stores on each line
 * the user's position and mailbox name. OK and a double click record Edit with that mailbox name;
 * New records New; both accept the dialog. Delete takes the users write lock, finds the user again
 * with positionOf, removes it, saves with the lock held, then refills the list and reports a save
 * error only once the lock is released.
 */
#include "proxy/ui/AccountsListForm.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "proxy/ProxyData.h"
#include "proxy/ui/FormLayout.h"
#include "proxy/ui/ProgramIcon.h"
#include "proxy/ui/UsersWriteLock.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace proxy {

namespace {

// Each line remembers the position and the mailbox name of its user: a list reloaded from
// disk meanwhile (another program's `users` command) must not make it stand for another.
constexpr int MailBoxRole = Qt::UserRole;
constexpr int PositionRole = Qt::UserRole + 1;

// Tries the remembered position first, then scans by mailbox name, and returns -1 when the user is
// gone. Example: a line stored position 2 for "bob"; if a user before him was removed meanwhile,
// Items(2) is someone else or out of range, so the scan finds bob at 1.
int positionOf(const TLocalUsers &users, int shownPosition, const QString &mailBox)
{
    if (shownPosition < users.Count() && users.Items(shownPosition)->MailBoxName() == mailBox)
        return shownPosition;
    for (int i = 0; i < users.Count(); ++i) {
        if (users.Items(i)->MailBoxName() == mailBox)
            return i;
    }
    return -1;
}

} // namespace

TAccountsListForm::TAccountsListForm(ProxyData &data, QWidget *parent)
    : QDialog(parent), m_data(data), m_translator(new i18n::TTranslator(data.dataDir(), this))
{
    setObjectName(QStringLiteral("AccountsListForm"));
    setWindowTitle(QStringLiteral("Accounts"));
    auto *group = new QGroupBox(QStringLiteral("Accounts"), this);
    group->setObjectName(QStringLiteral("gbAccounts"));
    m_list = new QListWidget(group);
    m_list->setObjectName(QStringLiteral("lbAccounts"));
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TAccountsListForm::btnOKClick);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);

    QPushButton *ok = namedButton(this, "btnOK", QStringLiteral("OK"));
    QPushButton *add = namedButton(this, "btnNew", QStringLiteral("New"));
    QPushButton *remove = namedButton(this, "btnDelete", QStringLiteral("Delete"));
    QPushButton *cancel = namedButton(this, "btnCancel", QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TAccountsListForm::btnOKClick);
    connect(add, &QPushButton::clicked, this, &TAccountsListForm::btnNewClick);
    connect(remove, &QPushButton::clicked, this, &TAccountsListForm::btnDeleteClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {ok, add, remove, cancel})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(440, 280);
    fillList();
    m_translator->formLoaded();
}

void TAccountsListForm::fillList()
{
    m_list->clear();
    const TLocalUsers &users = m_data.users;
    for (int i = 0; i < users.Count(); ++i) {
        const TLocalUser *user = users.Items(i);
        QString text = user->FullName + QStringLiteral(" ( ") + user->MailBoxName() + QStringLiteral(" )");
        // An unreadable password is marked on the line itself, so the user sees it before opening
        // the editor.
        if (user->PasswordUnreadable())
            text += QStringLiteral(" - ")
                    + m_translator->Translate(QStringLiteral("AccountsListForm.Password_unreadable"),
                                              QStringLiteral("password cannot be read, set a new one"));
        auto *line = new QListWidgetItem(text, m_list);
        line->setData(MailBoxRole, user->MailBoxName());
        line->setData(PositionRole, i);
    }
}

void TAccountsListForm::btnOKClick()
{
    const QListWidgetItem *line = m_list->currentItem();
    // A list can keep a current item with nothing selected, so both checks are needed before a
    // user is chosen.
    if (!line || !line->isSelected())
        return;
    m_choice = Choice::Edit;
    // The mailbox name, not the position, is handed on, because the caller finds the user again in
    // a list that may have changed.
    m_chosenMailBox = line->data(MailBoxRole).toString();
    accept();
}

void TAccountsListForm::btnNewClick()
{
    m_choice = Choice::New;
    accept();
}

void TAccountsListForm::btnDeleteClick()
{
    const QListWidgetItem *line = m_list->currentItem();
    if (!line || !line->isSelected())
        return;
    QString failure;
    {
        UsersWriteLock lock(m_data.users.lock(), *m_translator, this);
        // When the lock is not acquired, nothing is removed or saved and the list is not refilled.
        if (!lock.acquire())
            return;
        const int position = positionOf(m_data.users, line->data(PositionRole).toInt(),
                                        line->data(MailBoxRole).toString());
        // A user already gone (-1) is not an error: the list is still saved and refreshed.
        if (position >= 0)
            m_data.users.Remove(position);
        try {
            // Held tells saveUsers that this code already owns the lock taken above.
            m_data.saveUsers(ProxyData::UsersLock::Held);
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        }
    }
    // The block above has ended, so the lock is released before the list is refilled and any error
    // dialog waits for the user; the list is refilled even after a failed save, showing the users
    // as they now are in memory.
    fillList();
    if (!failure.isEmpty())
        ui::dialogs().message(this, ProgramTitle, failure, ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

} // namespace proxy
