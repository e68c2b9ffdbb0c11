/*
 * Starts and tracks the background runs: receive, process, body retrieval and account test. What
 * they report becomes status-window updates, progress signals and message boxes. Only one run
 * exists at a time, because each start method returns at once while isRunning is true, and each
 * finished callback resets its run and then emits runEnded. The run listeners reach the controller
 * through queued wrappers over m_queue, and the mail-client start goes through the same queue.
 * Failures to start, run failures and mail-client failures end in an error box over the main
 * window, or over the test's box parent for an account test.
 */
#include "desktop/ui/RunController.h"

#include "desktop/complaints/ErrorTemplate.h"
#include "desktop/mail/DataModule.h"
#include "desktop/mail/MailClientLauncher.h"
#include "desktop/mail/ProcessDataAdapter.h"
#include "desktop/mail/ReceiveDataAdapter.h"
#include "desktop/mail/SmtpOutgoingMail.h"
#include "desktop/ui/CertificateTrust.h"
#include "desktop/ui/RetrievalStatusForm.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"

#include <exception>

namespace desktop {

namespace {

// The controller's own texts in the user's language; English without a translator.
struct ControllerTexts {
    // The defaults carry <%name> placeholders that fillPlaceholder fills in before a text is
    // shown.
    QString error = QStringLiteral("Error");
    QString notStarted = QStringLiteral("The run could not be started: <%reason>");
    QString runFailed = QStringLiteral("The run ended early: <%reason>");
    QString bodyNotRetrieved = QStringLiteral("The message could not be retrieved: <%reason>");
    QString accountsFailed = QStringLiteral("<%failed> of <%accounts> accounts failed: <%names>");
};

ControllerTexts controllerTexts(const i18n::TTranslator *translator)
{
    ControllerTexts t;
    // With a null translator the English defaults are returned as they are. Otherwise each text is
    // looked up by its key, with the English text passed alongside it.
    if (!translator)
        return t;
    t.error = translator->Translate(QStringLiteral("Error"), t.error);
    t.notStarted = translator->Translate(QStringLiteral("RunController.NotStarted"), t.notStarted);
    t.runFailed = translator->Translate(QStringLiteral("RunController.RunFailed"), t.runFailed);
    t.bodyNotRetrieved = translator->Translate(QStringLiteral("RunController.BodyNotRetrieved"), t.bodyNotRetrieved);
    t.accountsFailed = translator->Translate(QStringLiteral("RunController.AccountsFailed"), t.accountsFailed);
    return t;
}

QString withReason(const QString &text, const QString &reason)
{
    // Fills in the reason placeholder of one of the texts above, for example notStarted with the
    // text of an exception.
    return i18n::fillPlaceholder(text, QStringLiteral("reason"), reason);
}

} // namespace

// What every run reports into the status window and the error boxes, on the GUI thread.
template <class Listener>
class RunController::ShownReports : public Listener {
public:
    explicit ShownReports(RunController &controller) : c(controller) {}

    // c is the controller. Every report that touches the status window first checks that the
    // window exists.
    void mailClientRunning(const QString &caption, const QString &text) override { c.showError(caption, text); }
    void logCleared() override
    {
        if (c.m_statusWindow)
            c.m_statusWindow->clearLog();
    }
    // The entry number is not used, because addEntry appends. Entries are therefore numbered in
    // the order the run reports them.
    void logEntry(int, const QString &text) override
    {
        if (c.m_statusWindow)
            c.m_statusWindow->addEntry(text);
    }
    void entryStatus(int entry, const QString &status, const QString &detail) override
    {
        if (c.m_statusWindow)
            c.m_statusWindow->setEntryStatus(entry, status, detail);
    }
    void runFailed(const QString &reason) override
    {
        c.showFailure(withReason(controllerTexts(c.m_texts).runFailed, reason));
    }

protected:
    void showStatusWindow(bool shown)
    {
        if (c.m_statusWindow)
            c.m_statusWindow->setVisible(shown);
    }

    RunController &c;
};

class RunController::ReceiveReports final : public ShownReports<ReceiveListener> {
public:
    explicit ReceiveReports(RunController &controller) : ShownReports(controller), m_data(controller.m_dm) {}

    void runStarted() override
    {
        // The previous run's account count and failures are cleared, so lastReceiveText describes
        // only this run.
        c.m_lastReceive = {};
        if (c.m_statusWindow)
            c.m_statusWindow->clearAccountInformation();
        showStatusWindow(true);
        // Progress restarts at 0, and each progressStep emits the next value, 1, 2 and so on.
        c.m_progress = 0;
        Q_EMIT c.runStarted();
        Q_EMIT c.progressValue(0);
    }
    void boxesEmptied() override
    {
        m_data.boxesEmptied();
        Q_EMIT c.boxesEmptied();
    }
    void accountDescription(const QString &description) override
    {
        // Each account description counts one account read; this is the total that lastReceiveText
        // reports.
        ++c.m_lastReceive.accounts;
        if (c.m_statusWindow)
            c.m_statusWindow->setAccountDescription(description);
    }
    void accountCounts(int messages, qint64 size) override
    {
        if (c.m_statusWindow)
            c.m_statusWindow->setAccountCounts(messages, size);
    }
    void accountFailed(qint64 accountId, const QString &description, const QString &reason) override
    {
        c.m_lastReceive.failed.append({accountId, description, reason});
    }
    void progressMaximum(int maximum) override { Q_EMIT c.progressRange(maximum); }
    void progressStep() override { Q_EMIT c.progressValue(++c.m_progress); }
    void rowAppended(const ReceivedRow &row) override { m_data.rowAppended(row); }
    void accountRead(qint64 accountId) override { m_data.accountRead(accountId); }
    void filterHitsSaved() override
    {
        // A failure to save the filter hits is shown in a box here instead of being passed back to
        // the run.
        try {
            m_data.filterHitsSaved();
        } catch (const std::exception &e) {
            c.showFailure(QString::fromUtf8(e.what()));
        }
    }
    // Hiding the window also releases its busy pointer.
    void runEnded() override { showStatusWindow(false); }

private:
    ReceiveDataAdapter m_data;
};

class RunController::ProcessReports final : public ShownReports<ProcessListener> {
public:
    explicit ProcessReports(RunController &controller) : ShownReports(controller), m_data(controller.m_dm) {}

    void runStarted() override
    {
        showStatusWindow(true);
        Q_EMIT c.runStarted();
    }
    void rowDeleted(qint64 rowId) override { m_data.rowDeleted(rowId); }
    void runEnded() override { showStatusWindow(false); }

private:
    ProcessDataAdapter m_data;
};

// The process run asks for the mail client on its own thread; it is started on the GUI
// thread, where a failed start can show its error box.
class RunController::QueuedMailClientStarter final : public MailClientStarter {
public:
    QueuedMailClientStarter(OwnerThreadQueue &queue, MailClientLauncher &launcher) : m_queue(queue), m_launcher(launcher)
    {
    }

    void startMailClient(const QString &mailClient) override
    {
        // The posted call reaches the launcher through this pointer, so m_launcher must still
        // exist when the queue runs it. The client name is captured by value.
        MailClientLauncher *launcher = &m_launcher;
        m_queue.post([launcher, mailClient] { launcher->startMailClient(mailClient); });
    }

private:
    OwnerThreadQueue &m_queue;
    MailClientLauncher &m_launcher;
};

// The status window is created with the main window as its parent. The two queued listeners
// forward what the runs report to the report objects over m_queue.
RunController::RunController(TDM &dm, const i18n::TTranslator *texts, QWidget *mainWindow, QObject *parent,
                             const os::MailClientSources &mailClients)
    : QObject(parent), m_dm(dm), m_texts(texts), m_mainWindow(mainWindow), m_mailClients(mailClients),
      m_statusWindow(new TRetrievalStatusForm(dm.dataDir(), mainWindow)),
      m_receiveReports(std::make_unique<ReceiveReports>(*this)),
      m_processReports(std::make_unique<ProcessReports>(*this)), m_queuedReceive(m_queue, *m_receiveReports),
      m_queuedProcess(m_queue, *m_processReports)
{
}

RunController::~RunController()
{
    // Each asks its run to stop and waits for its thread; reports still queued are dropped.
    m_receive.reset();
    m_process.reset();
    m_body.reset();
    m_test.reset();
    // The end the run would have reported: the window and its busy pointer go.
    if (m_statusWindow)
        m_statusWindow->hide();
}

bool RunController::isRunning() const
{
    // Each run member is non-null from its start until its finished callback or the destructor
    // resets it.
    return m_receive || m_process || m_body || m_test;
}

void RunController::receive()
{
    if (isRunning())
        return;
    try {
        // The snapshot is taken from the data module before any thread starts. An exception
        // anywhere in this block means no run was made.
        m_receive = std::make_unique<BackgroundRun<ReceiveRun>>(
            std::make_unique<ReceiveRun>(takeReceiveSnapshot(m_dm, m_texts), m_queuedReceive, m_mailClients),
            m_queue, [this](ReceiveRun::Outcome outcome) { receiveFinished(outcome); });
    } catch (const std::exception &e) {
        showFailure(withReason(controllerTexts(m_texts).notStarted, QString::fromUtf8(e.what())));
        return;
    }
    // start comes after m_receive is set, so isRunning is already true when the run begins to
    // report.
    m_receive->start();
}

void RunController::process(ProcessAction action)
{
    if (isRunning())
        return;
    try {
        // Read first: a template that cannot be read stops the run before anything is deleted.
        const QString errorTemplate = complaints::loadErrorTemplate(m_dm.dataDir());
        ProcessSnapshot snapshot = takeProcessSnapshot(m_dm, m_texts, action);
        // The mail sender, launcher and starter live as long as the run; processFinished releases
        // them once the run is gone.
        m_mail = std::make_unique<SmtpOutgoingMail>();
        m_launcher = std::make_unique<MailClientLauncher>(
            [this](const QString &caption, const QString &text, const QString &reason) {
                showMailClientFailure(caption, text, reason);
            },
            m_texts);
        m_starter = std::make_unique<QueuedMailClientStarter>(m_queue, *m_launcher);
        const ProcessServices services{m_mailClients, *m_mail, deliveryFailureFromTemplate(errorTemplate),
                                       m_starter.get()};
        m_process = std::make_unique<BackgroundRun<ProcessRun>>(
            std::make_unique<ProcessRun>(std::move(snapshot), m_queuedProcess, services), m_queue,
            [this](ProcessRun::Outcome outcome) { processFinished(outcome); });
    } catch (const std::exception &e) {
        showFailure(withReason(controllerTexts(m_texts).notStarted, QString::fromUtf8(e.what())));
        return;
    }
    m_process->start();
}

void RunController::retrieveBody(Box box, qint64 rowId)
{
    if (isRunning())
        return;
    try {
        // m_bodyRequest is kept for bodyFinished, which applies the result to the box and row it
        // names. It is cleared again if building the run fails.
        m_bodyRequest = takeBodyRequest(m_dm, box, rowId);
        m_body = std::make_unique<BackgroundRun<BodyRetrieval>>(std::make_unique<BodyRetrieval>(*m_bodyRequest),
                                                                m_queue,
                                                                [this](const BodyResult &result) { bodyFinished(result); });
    } catch (const std::exception &e) {
        m_bodyRequest.reset();
        showFailure(withReason(controllerTexts(m_texts).bodyNotRetrieved, QString::fromUtf8(e.what())));
        return;
    }
    // Body retrieval and the account test set busy pointers of their own, since neither shows the
    // status window.
    m_bodyBusy.set();
    Q_EMIT runStarted();
    m_body->start();
}

void RunController::testAccount(qint64 accountId, QWidget *boxParent)
{
    if (isRunning())
        return;
    // Only an account of the identity logged in is tested with its stored password.
    const int row = m_dm.loggedAccountRow(accountId);
    if (row < 0) {
        // An account of another identity is refused with a box. An id that no account has is
        // dropped without one.
        if (m_dm.cdsAccounts.rowOfId(accountId) >= 0)
            showFailure(withReason(controllerTexts(m_texts).notStarted,
                                   QStringLiteral("the account belongs to another identity")));
        return;
    }
    try {
        // The account read here is kept for askToTrust, which checks a refused certificate against
        // it.
        m_testedAccount = readMailAccount(m_dm, row);
        m_test = std::make_unique<BackgroundRun<AccountTestRun>>(
            std::make_unique<AccountTestRun>(m_testedAccount, accountTestTexts(m_texts), m_mailClients), m_queue,
            [this](const AccountTestRun::Outcome &outcome) { testFinished(outcome); });
    } catch (const std::exception &e) {
        showFailure(withReason(controllerTexts(m_texts).notStarted, QString::fromUtf8(e.what())));
        return;
    }
    // These values are set only after the run was built, so a failed start leaves the previous
    // ones.
    m_testBoxParent = boxParent;
    m_testedAccountId = accountId;
    m_testBusy.set();
    Q_EMIT runStarted();
    m_test->start();
}

void RunController::startMailClient()
{
    const int identityRow = m_dm.cdsIdentities.rowOfId(m_dm.currentIdentity());
    // Without a current identity, no client is started and nothing is shown.
    if (identityRow < 0)
        return;
    // A launcher local to this call serves the one start. Its failures reach
    // showMailClientFailure, as the process run's do.
    MailClientLauncher launcher(
        [this](const QString &caption, const QString &text, const QString &reason) {
            showMailClientFailure(caption, text, reason);
        },
        m_texts);
    launcher.startMailClient(m_dm.cdsIdentities.text(identityRow, QStringLiteral("mailclient")));
}

void RunController::stop()
{
    // Each run is only asked to stop. It ends later through its finished callback, which clears
    // its member.
    if (m_receive)
        m_receive->requestStop();
    if (m_process)
        m_process->requestStop();
    if (m_body)
        m_body->requestStop();
    if (m_test)
        m_test->requestStop();
}

QString RunController::lastReceiveText() const
{
    // The text is empty when no account failed. With 3 accounts read and one named Work failing,
    // the English text reads "1 of 3 accounts failed: Work".
    if (m_lastReceive.failed.isEmpty())
        return {};
    QStringList names;
    for (const FailedAccount &account : m_lastReceive.failed)
        names.append(account.description);
    QString text = controllerTexts(m_texts).accountsFailed;
    text = i18n::fillPlaceholder(text, QStringLiteral("failed"), QString::number(m_lastReceive.failed.size()));
    text = i18n::fillPlaceholder(text, QStringLiteral("accounts"), QString::number(m_lastReceive.accounts));
    return i18n::fillPlaceholder(text, QStringLiteral("names"), names.join(QStringLiteral(", ")));
}

void RunController::forgetLastReceive()
{
    m_lastReceive = {};
    Q_EMIT lastReceiveForgotten();
}

void RunController::toggleStatusWindow()
{
    if (!m_statusWindow)
        return;
    if (m_statusWindow->isVisible()) {
        m_statusWindow->hide();
        return;
    }
    m_statusWindow->show();
    // raise brings a window that was behind others to the front.
    m_statusWindow->raise();
}

void RunController::receiveFinished(ReceiveRun::Outcome outcome)
{
    m_receive.reset();
    // A receive ended by a running mail client does not emit receiveEnded. runEnded is emitted in
    // every case.
    if (outcome != ReceiveRun::Outcome::MailClientRunning)
        Q_EMIT receiveEnded();
    Q_EMIT runEnded();
}

void RunController::processFinished(ProcessRun::Outcome outcome)
{
    m_process.reset();
    // The starter goes before the launcher it refers to, then the mail sender.
    m_starter.reset();
    m_launcher.reset();
    m_mail.reset();
    if (outcome != ProcessRun::Outcome::MailClientRunning)
        Q_EMIT processEnded();
    Q_EMIT runEnded();
}

void RunController::bodyFinished(const BodyResult &result)
{
    m_body.reset();
    m_bodyBusy.release();
    // The request is copied before the member is reset. The copy names the box and row the result
    // belongs to.
    const BodyRequest request = *m_bodyRequest;
    m_bodyRequest.reset();
    if (result.ok) {
        applyRetrievedBody(m_dm, request, result);
        Q_EMIT bodyRetrieved(request.box, request.rowId);
    } else {
        showFailure(withReason(controllerTexts(m_texts).bodyNotRetrieved, result.failure));
    }
    Q_EMIT runEnded();
}

// Whether the user chose to trust a certificate the test was refused for.
bool RunController::askToTrust(const AccountTestResult &result)
{
    const std::optional<RefusedCertificate> refused = refusedCertificate(m_testedAccount, result);
    // Without a refused certificate for this account there is nothing to ask.
    if (!refused)
        return false;
    const TrustTexts texts = trustTexts(m_texts);
    if (ui::dialogs().message(m_testBoxParent, texts.caption, trustQuestion(texts, *refused), ui::MessageIcon::Question,
                              ui::MessageButtons::YesNo)
        != ui::MessageAnswer::Yes)
        return false;
    // On Yes, the account id, the field and the certificate's SHA-256 in hex are passed on. The
    // controller itself stores nothing.
    Q_EMIT certificateTrusted(m_testedAccountId, refused->field, QString::fromLatin1(refused->certificate.sha256Hex));
    return true;
}

void RunController::testFinished(const AccountTestRun::Outcome &outcome)
{
    m_test.reset();
    m_testBusy.release();
    // The cases are checked in order: a failed test, a running mail client, then the result. The
    // result box is skipped only when the user chose to trust a refused certificate.
    if (outcome.failure) {
        ui::dialogs().message(m_testBoxParent, controllerTexts(m_texts).error,
                              withReason(controllerTexts(m_texts).runFailed, *outcome.failure), ui::MessageIcon::Error,
                              ui::MessageButtons::Ok);
    } else if (outcome.runningMailClient) {
        const ReceiveTexts texts = receiveTexts(m_texts);
        ui::dialogs().message(m_testBoxParent, texts.closeClientCaption,
                              i18n::fillPlaceholder(texts.closeClient, QStringLiteral("client"), *outcome.runningMailClient),
                              ui::MessageIcon::Error, ui::MessageButtons::Ok);
    } else if (!askToTrust(outcome.result)) {
        ui::dialogs().message(m_testBoxParent, accountTestTexts(m_texts).caption, accountTestMessage(outcome.result),
                              ui::MessageIcon::Information, ui::MessageButtons::Ok);
    }
    Q_EMIT runEnded();
}

void RunController::showError(const QString &caption, const QString &text)
{
    ui::dialogs().message(m_mainWindow, caption, text, ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

void RunController::showFailure(const QString &text)
{
    showError(controllerTexts(m_texts).error, text);
}

void RunController::showMailClientFailure(const QString &caption, const QString &text, const QString &reason)
{
    // The reason goes on its own line after the text, and is left out when it is empty.
    showError(caption, reason.isEmpty() ? text : text + QStringLiteral("\n") + reason);
}

} // namespace desktop
