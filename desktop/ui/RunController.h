#pragma once

#include "desktop/mail/AccountTest.h"
#include "desktop/mail/BackgroundRun.h"
#include "desktop/mail/BodyRetrieval.h"
#include "desktop/mail/DesktopTables.h"
#include "desktop/mail/ProcessRun.h"
#include "desktop/mail/ReceiveRun.h"
#include "platform/os/MailClients.h"
#include "platform/ui/BusyPointer.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QWidget;

namespace i18n {
class TTranslator;
}

namespace desktop {

class MailClientLauncher;
class SmtpOutgoingMail;
class TDM;
class TRetrievalStatusForm;

// The runs of the windows, off the GUI thread: the receive run ("Receive Mail"), the process
// run ("Process Mail", "Process&&Run"), body retrieval ("Retrieve body"), the account test
// ("Test") and starting the mail client. One run at a time goes on a worker thread of its own (BackgroundRun); a
// request while one goes does nothing. Its reports come back to the GUI thread in order:
// the log and the account into the retrieval status window, the rows into the data module
// (ReceiveDataAdapter, ProcessDataAdapter, applyRetrievedBody), a running mail client, a
// failed run or a failed retrieval into an error box (ui::dialogs), the progress and the
// ends as signals for the main window. Lives on the GUI thread; the destructor stops the
// run going and waits for its thread (about a second at most).
class RunController : public QObject {
    Q_OBJECT
public:
    // An account the last receive run could not read.
    struct FailedAccount {
        qint64 id = 0;
        QString description;
        QString reason;
    };
    // What the last receive run came to, kept until the next one starts.
    struct ReceiveSummary {
        int accounts = 0; // the accounts it tried
        QList<FailedAccount> failed;
    };

    // mainWindow owns the status window and is the parent of the message boxes.
    RunController(TDM &dm, const i18n::TTranslator *texts, QWidget *mainWindow, QObject *parent = nullptr,
                  const os::MailClientSources &mailClients = os::systemMailClientSources());
    ~RunController() override;

    // The receive run of the logged-in identity, its snapshot taken now.
    void receive();
    // The process run over the DelBox as the view orders it now; the mail client is started
    // afterwards as `action` says.
    void process(ProcessAction action);
    // Fetches the whole message of the row (InBox or DelBox) and puts it into the row.
    void retrieveBody(Box box, qint64 rowId);
    // Tests the account with that id (as stored; an account of the logged-in identity, any
    // other is refused with an error box) and shows what came of it in a message box
    // with boxParent as its parent: the test's text, or the mail client to close first. A
    // server certificate the system does not trust is shown with the question whether to
    // trust it (certificateTrusted on Yes; the test's text on No).
    void testAccount(qint64 accountId, QWidget *boxParent);
    // Starts the current identity's mail client ("Run now"); a failed start is an error box.
    void startMailClient();
    // "Stop": the run going ends soon (a receive run after the current message, with its
    // closing steps); nothing when no run goes.
    void stop();

    bool isRunning() const;
    // False exactly while a receive run goes (the timer starts none then).
    bool isIdle() const { return !m_receive; }

    const os::MailClientSources &mailClientSources() const { return m_mailClients; }
    TRetrievalStatusForm *statusWindow() { return m_statusWindow; }
    const ReceiveSummary &lastReceive() const { return m_lastReceive; }
    // The status panel's line for the last receive run ("2 of 5 accounts failed: A, B"),
    // empty when every account was read.
    QString lastReceiveText() const;
    // Another identity logged in: the last run's failures are not its own.
    void forgetLastReceive();
    // "View": shows the status window when hidden, hides it when shown.
    void toggleStatusWindow();

Q_SIGNALS:
    // A run has begun (after the mail-client check): the actions are to be disabled; while a
    // receive run goes (isIdle() false) the progress panel shows, from 0.
    void runStarted();
    void progressRange(int maximum);
    void progressValue(int value);
    // A receive run emptied both boxes: the views reset their counts of ticked rows.
    void boxesEmptied();
    // A run that went (completed, stopped or failed) has ended; a run refused because a
    // mail client is running changed nothing and ends with runEnded alone.
    void receiveEnded();
    void processEnded();
    // The row now holds its whole message.
    void bodyRetrieved(desktop::Box box, qint64 rowId);
    // After every run, whatever it came to (refused, failed or stopped included), after the
    // signals above: the actions are to be enabled again.
    void runEnded();
    // The last receive run's failures were forgotten (forgetLastReceive).
    void lastReceiveForgotten();
    // The user trusts the certificate the test of that account was refused for: pin its
    // SHA-256 (lowercase hex) in the account's field and test again.
    void certificateTrusted(qint64 accountId, const QString &field, const QString &sha256Hex);

private:
    template <class Listener>
    class ShownReports;
    class ReceiveReports;
    class ProcessReports;
    class QueuedMailClientStarter;

    void showError(const QString &caption, const QString &text);
    void showFailure(const QString &text);
    void showMailClientFailure(const QString &caption, const QString &text, const QString &reason);
    void receiveFinished(ReceiveRun::Outcome outcome);
    void processFinished(ProcessRun::Outcome outcome);
    void bodyFinished(const BodyResult &result);
    void testFinished(const AccountTestRun::Outcome &outcome);
    bool askToTrust(const AccountTestResult &result);

    TDM &m_dm;
    const i18n::TTranslator *m_texts;
    QPointer<QWidget> m_mainWindow;
    const os::MailClientSources &m_mailClients;
    // Owned by the main window, which may go first at exit.
    QPointer<TRetrievalStatusForm> m_statusWindow;

    OwnerThreadQueue m_queue;
    std::unique_ptr<ReceiveReports> m_receiveReports;
    std::unique_ptr<ProcessReports> m_processReports;
    QueuedReceiveListener m_queuedReceive;
    QueuedProcessListener m_queuedProcess;
    int m_progress = 0;
    ReceiveSummary m_lastReceive;

    // What the process run going uses on its thread.
    std::unique_ptr<SmtpOutgoingMail> m_mail;
    std::unique_ptr<MailClientLauncher> m_launcher;
    std::unique_ptr<QueuedMailClientStarter> m_starter;

    std::optional<BodyRequest> m_bodyRequest;
    ui::BusyPointer m_bodyBusy;
    QPointer<QWidget> m_testBoxParent;
    qint64 m_testedAccountId = 0;
    MailAccount m_testedAccount;
    ui::BusyPointer m_testBusy;

    // The run going, at most one; last, so that their threads end before what they use.
    std::unique_ptr<BackgroundRun<ReceiveRun>> m_receive;
    std::unique_ptr<BackgroundRun<ProcessRun>> m_process;
    std::unique_ptr<BackgroundRun<BodyRetrieval>> m_body;
    std::unique_ptr<BackgroundRun<AccountTestRun>> m_test;
};

} // namespace desktop
