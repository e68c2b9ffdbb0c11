#pragma once

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <exception>

class QAction;
class QDialog;
class QWidget;

namespace i18n {
class TTranslator;
}

namespace desktop {

class AccountEditing;
class RunController;
class TDM;
class NameListFrame;
class TDelboxFrame;
class TInboxFrame;
class TPasswordDlg;

// The actions of the data module: the mail runs, the login and the identity operations, the
// caption that says who is logged in, and the timer of the automatic runs. The actions are
// children of the data module (so they are translated as its own: "DM.Login.Caption") and are
// shared by the toolbar, the menus and the tray menu. The runs themselves go through the run
// controller, off the GUI thread.
//
// Used on the GUI thread. The data module, the run controller and the window outlive it.
class DataModuleActions : public QObject {
    Q_OBJECT
public:
    // dmTranslator is the data module's own translator (a child of the module).
    DataModuleActions(TDM &dm, i18n::TTranslator &dmTranslator, RunController &runs, QWidget *window,
                      QObject *parent = nullptr);
    ~DataModuleActions() override;

    // The views whose enabling rules EnableActions runs again. Set once they exist.
    void setViews(TInboxFrame *inbox, TDelboxFrame *delbox);

    QAction *const ReceiveIdentityMail;
    QAction *const ProcessMail;
    QAction *const RunMailClient;
    QAction *const CustomizeActionBars;
    QAction *const Login;
    QAction *const AutoLogin;
    QAction *const ChangeIdentities;
    QAction *const ChangePassword;
    QAction *const UpdateStatus;
    QAction *const AddIdentity;
    QAction *const DeleteIdentity;
    QAction *const DefaultIdentity;
    QAction *const RetrieveBody;
    QAction *const DelRetrieveBody;
    QAction *const AddToFilter;
    QAction *const Complain;
    QAction *const DelBoxComplain;
    // The account actions of the settings dialog, on the account AccountEditing shows.
    QAction *const AddAccount;
    QAction *const DeleteAccount;
    QAction *const ApplyAcc;
    QAction *const Test;

    AccountEditing &accountEditing() { return *m_accountEditing; }
    // The settings dialog CustomizeActionBars shows modally; the action is disabled until
    // it is set. The dialog outlives the actions' use of it.
    void setSettingsDialog(QDialog *dialog);
    // Switches the automatic runs on or off with the period they have ("Enabled").
    void switchTimer(bool on);
    // ApplyAcc: posts what waits for the account shown; false, after an error box saying
    // why, when the data module refuses it.
    bool applyAccount();
    // Pins the certificate the account's test was refused for and tests again.
    void trustCertificate(qint64 accountId, const QString &field, const QString &sha256Hex);

    // The friends and black-list views' actions; the views run them (setListViews).
    QAction *const AddFriends;
    QAction *const AddBlackList;
    QAction *const FriendsRemove;
    QAction *const BlackListRemove;
    void setListViews(NameListFrame *friends, NameListFrame *blackList);

    qint64 loggedIdentityId() const { return m_loggedIdentityId; }
    const QString &loggedUserName() const { return m_loggedUserName; }
    // No login has succeeded yet, or the last identities dialog was cancelled.
    bool loginCancelled() const { return m_loginCancelled; }
    // No receive run is going.
    bool isIdle() const;

    // Sets the enabled state of the actions a run may not start meanwhile, then lets the views
    // disable again what their content forbids.
    void EnableActions(bool enabled);
    // The enabled state of the actions that depend on the identities and the DelBox.
    void updateActions();
    // Starts, stops or re-times the automatic runs from the data module's "misc.ini" values.
    void armTimer();
    const QTimer &timer() const { return m_timer; }
    // What a tick of the timer does: while no run goes, "Receive Mail" and, once it has
    // ended, "Process Mail" (which does nothing unless the DelBox has rows). Nothing while
    // another identity than the logged-in one is current (chosen in the settings dialog).
    void timerTick();

Q_SIGNALS:
    // DeleteIdentity's identities dialog was cancelled: the program ends.
    void quitRequested();

private:
    QAction *makeAction(const char *name, const QString &text);
    void connectActions();
    void login();
    void logIn(qint64 identity);
    void showOrphanedAccounts();
    void toggleAutoLogin();
    void changeIdentities();
    void changePassword();
    void updateStatus();
    void showCaption();
    void addIdentity();
    void deleteIdentity();
    void defaultIdentity();
    void receiveEnded();
    void runEnded();
    void addAccount();
    void deleteAccount();
    void updateAccountActions();
    bool chooseIdentity();
    int currentIdentityRow() const;
    QString deleteIdentityQuestion(const QString &userName) const;

    void testAccount(qint64 accountId);
    void showAccountError(const std::exception &error);

    TDM &m_dm;
    RunController &m_runs;
    QWidget *m_window;
    i18n::TTranslator *m_translator;
    TPasswordDlg *m_newIdentity;
    AccountEditing *m_accountEditing;
    QDialog *m_settingsDialog = nullptr;
    TInboxFrame *m_inbox = nullptr;
    TDelboxFrame *m_delbox = nullptr;
    NameListFrame *m_friends = nullptr;
    NameListFrame *m_blackList = nullptr;
    QTimer m_timer;
    qint64 m_loggedIdentityId = -1;
    QString m_loggedUserName;
    QTime m_lastCheck; // of the caption; invalid before the first UpdateStatus
    bool m_autoLoginFound = false;
    bool m_loginCancelled = true;
    bool m_actionsEnabled = true;
    bool m_processAfterReceive = false; // a timer tick: the process run follows the receive run
};

// The window caption UpdateStatus sets: the program's caption, the logged-in user and the
// time of the last check, with the spacing the caption has always had.
QString statusCaption(const QString &caption, const QString &userLabel, const QString &userName,
                      const QString &lastCheckLabel, const QString &time);

} // namespace desktop
