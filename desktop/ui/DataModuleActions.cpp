/*
 * Holds the data module's actions and what they do: receiving and processing mail through the run
 * controller, logging in and managing identities, and editing and testing accounts from the
 * settings dialog. The constructor creates and wires every action and the table signals that rerun
 * updateActions, then arms the timer and looks for an auto-login identity. EnableActions turns the
 * run-sensitive actions off when a run starts and on when it ends; updateActions then applies the
 * rules that depend on the current identity and the boxes. The timer starts a receive run,
 * followed by a process run, for the logged-in identity only.
 */
#include "desktop/ui/DataModuleActions.h"

#include "desktop/mail/DataModule.h"
#include "desktop/mail/ProcessRun.h"
#include "desktop/ui/AccountEditing.h"
#include "desktop/ui/ChangePasswordForm.h"
#include "desktop/ui/DelboxFrame.h"
#include "desktop/ui/IdentitiesForm.h"
#include "desktop/ui/InboxFrame.h"
#include "desktop/ui/NameListFrame.h"
#include "desktop/ui/PasswordDlg.h"
#include "desktop/ui/Pictures.h"
#include "desktop/ui/ProgramTitle.h"
#include "desktop/ui/RetrievalStatusForm.h"
#include "desktop/ui/RunController.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QDialog>
#include <QLocale>
#include <QTime>
#include <QWidget>

namespace desktop {

namespace {

// The time of day as the system's long format writes it, with seconds, without the time
// zone that Qt's long format adds.
QString longTimeOfDay(const QTime &time)
{
    // Every lowercase 't' in the format is removed; a format "HH:mm:ss t" becomes "HH:mm:ss " and,
    // trimmed, "HH:mm:ss".
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(time, format.trimmed());
}

} // namespace

// Five spaces go before the user part, which is left out when the name is empty, and four before
// the last-check part: ("Main", "User:", "u1", "Last check:", "10:00:00") gives "Main     User: u1
// Last check: 10:00:00".
QString statusCaption(const QString &caption, const QString &userLabel, const QString &userName,
                      const QString &lastCheckLabel, const QString &time)
{
    QString text = caption;
    if (!userName.isEmpty())
        text += QStringLiteral("     ") + userLabel + QLatin1Char(' ') + userName;
    return text + QStringLiteral("    ") + lastCheckLabel + QLatin1Char(' ') + time;
}

// Each makeAction call parents its action to this object; the loop below moves them all to the
// data module.
DataModuleActions::DataModuleActions(TDM &dm, i18n::TTranslator &dmTranslator, RunController &runs, QWidget *window,
                                     QObject *parent)
    : QObject(parent),
      ReceiveIdentityMail(makeAction("ReceiveIdentityMail", QStringLiteral("Receive Mail"))),
      ProcessMail(makeAction("ProcessMail", QStringLiteral("Process Mail"))),
      RunMailClient(makeAction("RunMailClient", QStringLiteral("Process&&Run"))),
      CustomizeActionBars(makeAction("CustomizeActionBars", QStringLiteral("&Settings"))),
      Login(makeAction("Login", QStringLiteral("Login"))),
      AutoLogin(makeAction("AutoLogin", QStringLiteral("Auto login"))),
      ChangeIdentities(makeAction("ChangeIdentities", QStringLiteral("Change Identities"))),
      ChangePassword(makeAction("ChangePassword", QStringLiteral("Change password"))),
      UpdateStatus(makeAction("UpdateStatus", QStringLiteral("UpdateStatus"))),
      AddIdentity(makeAction("AddIdentity", QStringLiteral("Add Identity"))),
      DeleteIdentity(makeAction("DeleteIdentity", QStringLiteral("Delete Identity"))),
      DefaultIdentity(makeAction("DefaultIdentity", QStringLiteral("Set As Default"))),
      RetrieveBody(makeAction("RetrieveBody", QStringLiteral("Retrieve body"))),
      DelRetrieveBody(makeAction("DelRetrieveBody", QStringLiteral("Retrieve body"))),
      AddToFilter(makeAction("AddToFilter", QStringLiteral("Add to filter"))),
      Complain(makeAction("Complain", QStringLiteral("Complain"))),
      DelBoxComplain(makeAction("DelBoxComplain", QStringLiteral("Complain"))),
      AddAccount(makeAction("AddAccount", QStringLiteral("Add"))),
      DeleteAccount(makeAction("DeleteAccount", QStringLiteral("Delete"))),
      ApplyAcc(makeAction("ApplyAcc", QStringLiteral("Apply"))),
      Test(makeAction("Test", QStringLiteral("Test"))),
      AddFriends(makeAction("AddFriends", QStringLiteral("Add"))),
      AddBlackList(makeAction("AddBlackList", QStringLiteral("Add"))),
      FriendsRemove(makeAction("FriendsRemove", QStringLiteral("Remove"))),
      BlackListRemove(makeAction("BlackListRemove", QStringLiteral("Remove"))),
      m_dm(dm), m_runs(runs), m_window(window), m_translator(&dmTranslator),
      m_newIdentity(new TPasswordDlg(dm, window)), m_accountEditing(new AccountEditing(dm, this))
{
    // The actions belong to the data module, so their keys are the module's: "DM.Login.Caption".
    for (QAction *action : findChildren<QAction *>(Qt::FindDirectChildrenOnly))
        action->setParent(&dm);
    ReceiveIdentityMail->setIcon(picture(Picture::ReceiveMail));
    ProcessMail->setIcon(picture(Picture::ProcessMail));
    RunMailClient->setIcon(picture(Picture::ProcessRun));
    CustomizeActionBars->setIcon(picture(Picture::Settings));
    // Its check mark is not kept by the action itself: updateActions sets it from the current
    // identity's AutoLogin value.
    AutoLogin->setCheckable(true);
    // until the settings dialog is set
    CustomizeActionBars->setEnabled(false);
    connectActions();
    m_timer.setObjectName(QStringLiteral("Timer"));
    connect(&m_timer, &QTimer::timeout, this, &DataModuleActions::timerTick);
    // Any change to the identities, and any row added or removed in the DelBox, reruns the
    // enabling rules: the identity actions follow the current identity, and the process actions
    // follow whether the DelBox is empty.
    connect(&dm, &TDM::currentIdentityChanged, this, &DataModuleActions::updateActions);
    connect(&dm.cdsIdentities, &table::Table::rowInserted, this, &DataModuleActions::updateActions);
    connect(&dm.cdsIdentities, &table::Table::rowRemoved, this, &DataModuleActions::updateActions);
    connect(&dm.cdsIdentities, &table::Table::valueChanged, this, &DataModuleActions::updateActions);
    connect(&dm.cdsIdentities, &table::Table::reset, this, &DataModuleActions::updateActions);
    connect(&dm.cdsDelBox, &table::Table::rowInserted, this, &DataModuleActions::updateActions);
    connect(&dm.cdsDelBox, &table::Table::rowRemoved, this, &DataModuleActions::updateActions);
    connect(&dm.cdsDelBox, &table::Table::reset, this, &DataModuleActions::updateActions);
    connect(&runs, &RunController::receiveEnded, this, &DataModuleActions::receiveEnded);
    connect(&runs, &RunController::processEnded, this, &DataModuleActions::updateStatus);
    connect(&runs, &RunController::runEnded, this, &DataModuleActions::runEnded);
    // Every run turns off the run-sensitive actions; runEnded turns them back on.
    connect(&runs, &RunController::runStarted, this, [this] { EnableActions(false); });
    connect(m_accountEditing, &AccountEditing::changed, this, &DataModuleActions::updateActions);

    // Data-module creation: the timer from "misc.ini", then the identity that logs in by itself.
    armTimer();
    // Finding an auto-login identity only makes it current and sets m_autoLoginFound; the login
    // itself happens when Login is triggered.
    if (const int row = dm.autoLoginRow(); row >= 0) {
        m_autoLoginFound = true;
        dm.setCurrentIdentity(dm.cdsIdentities.id(row));
    }
    updateActions();
}

DataModuleActions::~DataModuleActions() = default;

QAction *DataModuleActions::makeAction(const char *name, const QString &text)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    return action;
}

void DataModuleActions::connectActions()
{
    // A second receive is not started while a run goes.
    connect(ReceiveIdentityMail, &QAction::triggered, this, [this] {
        if (m_runs.isRunning())
            return;
        // accounts and lists the command line, the proxy or sorvex-filter changed meanwhile
        try {
            // If reloading fails, the error is shown and no run starts.
            m_dm.reloadChanged();
        } catch (const std::exception &e) {
            ui::dialogs().message(m_window, ProgramTitle, QString::fromUtf8(e.what()),
                                  ui::MessageIcon::Error, ui::MessageButtons::Ok);
            return;
        }
        m_runs.receive();
    });
    connect(ProcessMail, &QAction::triggered, this, [this] {
        if (!m_runs.isRunning())
            m_runs.process(ProcessAction::ProcessMail);
    });
    connect(RunMailClient, &QAction::triggered, this, [this] {
        if (!m_runs.isRunning())
            m_runs.process(ProcessAction::RunMailClient);
    });
    connect(Login, &QAction::triggered, this, &DataModuleActions::login);
    connect(AutoLogin, &QAction::triggered, this, &DataModuleActions::toggleAutoLogin);
    connect(ChangeIdentities, &QAction::triggered, this, &DataModuleActions::changeIdentities);
    connect(ChangePassword, &QAction::triggered, this, &DataModuleActions::changePassword);
    connect(UpdateStatus, &QAction::triggered, this, &DataModuleActions::updateStatus);
    // The caption walk of a language change puts the window's plain caption back; the status
    // goes on again in the new language, with the same time, once the walk is over.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this,
            [this] { QMetaObject::invokeMethod(this, &DataModuleActions::showCaption, Qt::QueuedConnection); });
    connect(AddIdentity, &QAction::triggered, this, &DataModuleActions::addIdentity);
    connect(DeleteIdentity, &QAction::triggered, this, &DataModuleActions::deleteIdentity);
    connect(DefaultIdentity, &QAction::triggered, this, &DataModuleActions::defaultIdentity);
    // Both body retrievals work on the current row of their box and do nothing when the view is
    // unset or has no current row.
    connect(RetrieveBody, &QAction::triggered, this, [this] {
        if (m_inbox && m_inbox->currentRowId() >= 0)
            m_runs.retrieveBody(Box::InBox, m_inbox->currentRowId());
    });
    connect(DelRetrieveBody, &QAction::triggered, this, [this] {
        if (m_delbox && m_delbox->currentRowId() >= 0)
            m_runs.retrieveBody(Box::DelBox, m_delbox->currentRowId());
    });
    // the settings dialog and its account actions
    connect(CustomizeActionBars, &QAction::triggered, this, [this] {
        if (m_settingsDialog)
            m_settingsDialog->exec();
    });
    connect(AddAccount, &QAction::triggered, this, &DataModuleActions::addAccount);
    connect(DeleteAccount, &QAction::triggered, this, &DataModuleActions::deleteAccount);
    connect(ApplyAcc, &QAction::triggered, this, &DataModuleActions::applyAccount);
    // Only a stored account (id 1 or more) with no unapplied edits is tested, since the test reads
    // the account as stored.
    connect(Test, &QAction::triggered, this, [this] {
        if (m_accountEditing->isEditing() || m_accountEditing->account() < 1)
            return;
        testAccount(m_accountEditing->account());
    });
    // queued: the test that asked has ended before the next one starts
    connect(&m_runs, &RunController::certificateTrusted, this, &DataModuleActions::trustCertificate,
            Qt::QueuedConnection);
}

// The pin is posted like a typed field: with what else waits for the account shown (as
// "Apply" would), or alone for an account not shown. Then the test runs again.
void DataModuleActions::trustCertificate(qint64 accountId, const QString &field, const QString &sha256Hex)
{
    // For the account shown, the pin joins the pending edits and all are applied together; if
    // applying fails, the error has been shown and the test is not run again.
    if (m_accountEditing->account() == accountId) {
        m_accountEditing->setValue(field, sha256Hex);
        if (!applyAccount())
            return;
    } else {
        try {
            // The single pinned field is posted on its own, leaving the account's other values as
            // stored.
            m_dm.postAccount(accountId, {{field, sha256Hex}});
        } catch (const std::exception &e) {
            showAccountError(e);
            return;
        }
    }
    testAccount(accountId);
}

void DataModuleActions::testAccount(qint64 accountId)
{
    // Boxes the test opens go over the settings dialog while it is visible, else over the main
    // window.
    QWidget *boxParent = m_settingsDialog && m_settingsDialog->isVisible() ? m_settingsDialog : m_window;
    m_runs.testAccount(accountId, boxParent);
}

void DataModuleActions::showAccountError(const std::exception &error)
{
    ui::dialogs().message(m_settingsDialog, m_translator->Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                          QString::fromUtf8(error.what()), ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

void DataModuleActions::setViews(TInboxFrame *inbox, TDelboxFrame *delbox)
{
    m_inbox = inbox;
    m_delbox = delbox;
    updateActions();
}

void DataModuleActions::setListViews(NameListFrame *friends, NameListFrame *blackList)
{
    m_friends = friends;
    m_blackList = blackList;
}

bool DataModuleActions::isIdle() const
{
    return m_runs.isIdle();
}

void DataModuleActions::EnableActions(bool enabled)
{
    // The flag is kept so that updateActions and updateAccountActions, which run at other times
    // too, keep these actions off for the whole run.
    m_actionsEnabled = enabled;
    // ChangeIdentities too: the rows of a run going belong to the identity that started it
    for (QAction *action : {RetrieveBody, DelRetrieveBody, ReceiveIdentityMail, ChangeIdentities})
        action->setEnabled(enabled);
    // The settings action comes on only when both the flag allows it and a settings dialog was
    // set.
    CustomizeActionBars->setEnabled(enabled && m_settingsDialog);
    if (m_inbox)
        m_inbox->setViewActionsEnabled(enabled);
    if (m_delbox)
        m_delbox->setViewActionsEnabled(enabled);
    AddFriends->setEnabled(enabled);
    AddBlackList->setEnabled(enabled);
    for (NameListFrame *list : {m_friends, m_blackList}) {
        if (list)
            list->setViewActionsEnabled(enabled); // FriendsRemove, BlackListRemove
    }
    // The rules run last so that what the current identity or the boxes forbid stays off even when
    // `enabled` is true.
    updateActions();
}

void DataModuleActions::updateActions()
{
    const bool hasIdentities = !m_dm.cdsIdentities.isEmpty();
    const int current = currentIdentityRow();
    // Both process actions need the DelBox to have rows: an empty DelBox keeps them off even
    // between runs.
    const bool canProcess = m_actionsEnabled && !m_dm.cdsDelBox.isEmpty();
    ProcessMail->setEnabled(canProcess);
    RunMailClient->setEnabled(canProcess);
    AutoLogin->setEnabled(hasIdentities && current >= 0);
    AutoLogin->setChecked(current >= 0 && m_dm.cdsIdentities.boolean(current, QStringLiteral("AutoLogin")));
    DeleteIdentity->setEnabled(hasIdentities && current >= 0);
    // DefaultIdentity is off while the current identity is already the default one, and off
    // without a current identity.
    DefaultIdentity->setEnabled(current >= 0 && !m_dm.cdsIdentities.boolean(current, QStringLiteral("default")));
    ChangePassword->setEnabled(current >= 0);
    updateAccountActions();
}

// While a run goes no account changes; Test only for an account as it is stored.
void DataModuleActions::updateAccountActions()
{
    const bool editing = m_accountEditing->isEditing();
    const qint64 account = m_accountEditing->account();
    // A new account is begun only for an identity that exists; Test needs an id above 0 with
    // nothing left to apply.
    AddAccount->setEnabled(m_actionsEnabled && currentIdentityRow() >= 0);
    DeleteAccount->setEnabled(m_actionsEnabled && account != AccountEditing::NoAccount);
    ApplyAcc->setEnabled(m_actionsEnabled && editing);
    Test->setEnabled(m_actionsEnabled && !editing && account > 0);
}

void DataModuleActions::setSettingsDialog(QDialog *dialog)
{
    m_settingsDialog = dialog;
    CustomizeActionBars->setEnabled(m_actionsEnabled && m_settingsDialog);
}

void DataModuleActions::switchTimer(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

// What waits for the account shown is posted first, as a new account is begun.
void DataModuleActions::addAccount()
{
    // If the pending edits cannot be applied, the error is shown and no new account is begun, so
    // the typed values stay.
    if (applyAccount())
        m_accountEditing->addNew();
}

// The account at the same place in the list is shown next, or the last one.
void DataModuleActions::deleteAccount()
{
    const qint64 account = m_accountEditing->account();
    if (account == AccountEditing::NoAccount)
        return;
    // `position` is the deleted account's index in the identity's account list; it stays at the
    // list's size for an unsaved new account.
    QList<int> rows = m_dm.currentAccountRows();
    qsizetype position = rows.size();
    if (account != TDM::NewRow) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (m_dm.cdsAccounts.id(rows[i]) == account)
                position = i;
        }
        try {
            m_dm.removeAccount(account);
        } catch (const std::exception &e) {
            ui::dialogs().message(m_settingsDialog, m_translator->Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                                  QString::fromUtf8(e.what()), ui::MessageIcon::Error, ui::MessageButtons::Ok);
            return;
        }
        // The list is read again after the removal: deleting index 1 of three accounts leaves two,
        // and index 1 now holds the former third; deleting the last one clamps to the new last.
        rows = m_dm.currentAccountRows();
    }
    // For an unsaved new account nothing is removed, and the last stored account is shown.
    if (rows.isEmpty())
        m_accountEditing->show(AccountEditing::NoAccount);
    else
        m_accountEditing->show(m_dm.cdsAccounts.id(rows[qMin(position, rows.size() - 1)]));
}

bool DataModuleActions::applyAccount()
{
    try {
        // Any exception from apply is shown in an error box and reported as false, so callers
        // stop.
        m_accountEditing->apply();
        return true;
    } catch (const std::exception &e) {
        showAccountError(e);
        return false;
    }
}

int DataModuleActions::currentIdentityRow() const
{
    return m_dm.cdsIdentities.rowOfId(m_dm.currentIdentity());
}

void DataModuleActions::armTimer()
{
    // The period comes from the settings; the timer runs only while they enable it.
    m_timer.setInterval(int(m_dm.settings().timerPeriodMs()));
    if (m_dm.settings().enabled)
        m_timer.start();
    else
        m_timer.stop();
}

void DataModuleActions::timerTick()
{
    // A tick is skipped while a run goes; ticks are not queued, and the next one tries again.
    if (!isIdle() || m_runs.isRunning())
        return;
    // Another identity is chosen in the settings dialog: its mail is not the logged-in
    // user's to fetch.
    if (m_dm.currentIdentity() != m_loggedIdentityId)
        return;
    // An action runs only while it is enabled; the process run follows the receive run, once
    // it has filled the DelBox.
    if (!ReceiveIdentityMail->isEnabled())
        return;
    // The flag is set before the trigger so that runEnded of this receive run starts the process
    // run.
    m_processAfterReceive = true;
    ReceiveIdentityMail->trigger();
}

void DataModuleActions::receiveEnded()
{
    // Stamps the check time, then rebuilds the account tabs with the reason each account of the
    // last receive failed.
    updateStatus();
    QHash<qint64, QString> failed;
    for (const RunController::FailedAccount &account : m_runs.lastReceive().failed)
        failed.insert(account.id, account.reason);
    if (m_inbox)
        m_inbox->rebuildAccountTabs(m_loggedIdentityId, failed);
}

void DataModuleActions::runEnded()
{
    EnableActions(true);
    // The flag is read and cleared in one step, so only a receive started by the timer is followed
    // by a process run.
    if (std::exchange(m_processAfterReceive, false)) {
        // once the receive run has gone altogether; does nothing unless the DelBox has rows
        QTimer::singleShot(0, this, [this] { ProcessMail->trigger(); });
    }
}

bool DataModuleActions::chooseIdentity()
{
    // The identities form takes the new-identity dialog too, so an identity can be added from it.
    TIdentitiesForm form(m_dm, *m_newIdentity, m_window);
    // A cancelled form, or one that chose no identity, logs nobody in.
    if (form.exec() != QDialog::Accepted || form.identity() < 0)
        return false;
    logIn(form.identity());
    return true;
}

// The boxes and their views start empty for the identity logged in: nothing of the mail of
// the identity before stays shown or can be acted on.
void DataModuleActions::logIn(qint64 identity)
{
    m_dm.logIn(identity);
    m_loggedIdentityId = identity;
    m_loggedUserName = m_dm.cdsIdentities.text(m_dm.cdsIdentities.rowOfId(identity), QStringLiteral("username"));
    m_loginCancelled = false;
    // The previous identity's failed accounts are forgotten, so its tabs are rebuilt without
    // failures.
    m_runs.forgetLastReceive();
    if (m_inbox) {
        m_inbox->resetSelection();
        m_inbox->rebuildAccountTabs(identity);
    }
    if (m_delbox)
        m_delbox->resetSelection();
    showOrphanedAccounts();
}

void DataModuleActions::showOrphanedAccounts()
{
    // An empty list means no orphaned account, and no box is shown.
    const QString accounts = m_dm.orphanedAccountList();
    if (accounts.isEmpty())
        return;
    ui::dialogs().message(m_window, ProgramTitle,
                          i18n::fillPlaceholder(m_translator->Translate(QStringLiteral("DM.OrphanedAccounts"), OrphanedAccountsText),
                                                QStringLiteral("accounts"), accounts),
                          ui::MessageIcon::Warning, ui::MessageButtons::Ok);
}

void DataModuleActions::login()
{
    // With an auto-login identity that still exists, the login happens without the form;
    // changeIdentities clears the flag to force the form.
    if (m_autoLoginFound && currentIdentityRow() >= 0) {
        logIn(m_dm.currentIdentity());
    } else if (!chooseIdentity()) {
        // After a cancel, the identity logged in before becomes current again, if it still exists.
        m_loginCancelled = true;
        if (m_loggedIdentityId >= 0 && m_dm.cdsIdentities.rowOfId(m_loggedIdentityId) >= 0)
            m_dm.setCurrentIdentity(m_loggedIdentityId);
    }
    // A login that went through makes the current identity the default one.
    if (!m_loginCancelled)
        defaultIdentity();
    // The caption is refreshed even after a cancel, stamping a new check time.
    updateStatus();
}

void DataModuleActions::changeIdentities()
{
    m_autoLoginFound = false;
    login();
}

void DataModuleActions::toggleAutoLogin()
{
    const int row = currentIdentityRow();
    if (row < 0)
        return;
    // Flips the stored value of the current identity, then updates the check mark.
    m_dm.setAutoLogin(m_dm.currentIdentity(), !m_dm.cdsIdentities.boolean(row, QStringLiteral("AutoLogin")));
    updateActions();
}

void DataModuleActions::changePassword()
{
    if (currentIdentityRow() < 0)
        return;
    TfrmChangePassword form(m_dm, m_dm.currentIdentity(), m_window);
    // The dialog is modal; everything it changes goes through the data module.
    form.exec();
}

void DataModuleActions::updateStatus()
{
    // Any call counts as a check: the caption shows the time of this call.
    m_lastCheck = QTime::currentTime();
    showCaption();
}

void DataModuleActions::showCaption()
{
    // Nothing is written before the first status, and a language change then leaves the title as
    // the caption walk set it.
    if (!m_window || !m_lastCheck.isValid())
        return;
    m_window->setWindowTitle(statusCaption(
        m_translator->Translate(QStringLiteral("SorvexWindow.Caption"), QString()),
        m_translator->Translate(QStringLiteral("User"), QStringLiteral("User:")), m_loggedUserName,
        m_translator->Translate(QStringLiteral("last_check"), QStringLiteral("Last check:")),
        longTimeOfDay(m_lastCheck)));
}

// A new identity gets its name and password in the new-identity dialog: an identity without
// them could not be chosen at the next login.
void DataModuleActions::addIdentity()
{
    if (m_newIdentity->exec() != QDialog::Accepted)
        return;
    const qint64 id = m_dm.addIdentity(m_newIdentity->name(), m_newIdentity->password());
    // The first identity added becomes the current and default one.
    if (m_dm.cdsIdentities.rowCount() == 1) {
        m_dm.setCurrentIdentity(id);
        defaultIdentity();
    }
}

// Names the identity, so that the user sees which one goes before answering.
QString DataModuleActions::deleteIdentityQuestion(const QString &userName) const
{
    const QString named = m_translator->Translate(QStringLiteral("SettingsForm.DeleteNamedIdentity"),
                                                  QStringLiteral("Delete the identity <%identity>?"));
    return i18n::fillPlaceholder(named, QStringLiteral("identity"), userName) + u'\n' +
           m_translator->Translate(QStringLiteral("SettingsForm.Deletequestion"), QStringLiteral("Are you sure?"));
}

void DataModuleActions::deleteIdentity()
{
    if (currentIdentityRow() < 0)
        return;
    const ui::MessageAnswer answer = ui::dialogs().message(
        m_window, m_translator->Translate(QStringLiteral("SettingsForm.DeleteIdentities"), QStringLiteral("Delete Identities")),
        deleteIdentityQuestion(m_dm.cdsIdentities.text(currentIdentityRow(), QStringLiteral("username"))),
        ui::MessageIcon::Question, ui::MessageButtons::YesNo);
    if (answer != ui::MessageAnswer::Yes)
        return;
    const qint64 deleted = m_dm.currentIdentity();
    // When the identity deleted was the one logged in, the logged-in name and id are cleared so
    // the caption and the timer no longer use them.
    m_dm.removeIdentity(deleted);
    if (m_loggedIdentityId == deleted) {
        m_loggedIdentityId = -1;
        m_loggedUserName.clear();
    }
    // Another identity has to be chosen; cancelling asks the program to quit.
    if (!chooseIdentity()) {
        m_loginCancelled = true;
        Q_EMIT quitRequested();
        return;
    }
    defaultIdentity();
    updateStatus();
}

void DataModuleActions::defaultIdentity()
{
    // Without a current identity only the enabling rules run.
    if (currentIdentityRow() >= 0)
        m_dm.setDefaultIdentity(m_dm.currentIdentity());
    updateActions();
}

} // namespace desktop
