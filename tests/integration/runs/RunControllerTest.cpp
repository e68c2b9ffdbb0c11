// The runs as the windows start them: on a worker thread, their reports shown in the
// retrieval status window and applied to the data module while the GUI thread goes on with
// its events; against a real POP3 server (Dovecot) and a real SMTP server (aiosmtpd).
#include "desktop/mail/ReceiveTestSupport.h"

#include "desktop/ui/RetrievalStatusForm.h"
#include "desktop/ui/RunController.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/SmtpServer.h"
#include "platform/os/HangingHostResolver.h"
#include "platform/os/RecordingProgramLauncher.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

namespace {

using desktop::Box;
using desktop::ProcessAction;
using desktop::RunController;
using testsupport::DovecotServer;

const QString Alice = QStringLiteral("alice");
const QString Password = QStringLiteral("open sesame");
// Upper bound for every wait on a run in this file.
constexpr int RunDeadlineMs = 30000;

// A minimal message whose body repeats the subject, so retrieved bodies can be recognised.
QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return "From: " + from + "\r\nTo: alice@example.org\r\nSubject: " + subject + "\r\n\r\nText of " + subject + "\r\n";
}

// True only while the override cursor is the busy cursor; the tests expect it during a receive run
// and while the status window is shown.
bool pointerBusy()
{
    const QCursor *pointer = QGuiApplication::overrideCursor();
    return pointer && pointer->shape() == Qt::BusyCursor;
}

class RunControllerTest : public receivetest::ReceiveFixture {
protected:
    void SetUp() override
    {
        // The base SetUp goes first because it creates dm, which the controller is built on.
        receivetest::ReceiveFixture::SetUp();
        server = std::make_unique<DovecotServer>(DovecotServer::Options{{{Alice, Password}}});
        // Shown so the controller has a visible main window to own its windows and dialogs.
        main.show();
        controller = std::make_unique<RunController>(*dm, nullptr, &main, nullptr, mailClients);
    }
    void TearDown() override
    {
        // The controller goes before the base tear-down so its destructor, which stops any run
        // (see the closing tests), finishes while dm still exists.
        controller.reset();
        receivetest::ReceiveFixture::TearDown();
    }

    qint64 addAliceAccount() { return addAccount(QStringLiteral("Alice"), server->host(), server->pop3Port(), Alice, Password); }

    // Handles the GUI thread's events until the signal has come `count` times in all.
    static bool waitFor(const QSignalSpy &spy, int count = 1)
    {
        // qWaitFor keeps handling GUI-thread events, so the reports that the worker thread queues
        // are delivered while waiting.
        return QTest::qWaitFor([&] { return spy.size() >= count; }, RunDeadlineMs);
    }

    // The status window's log, one "command | status" line per entry.
    QStringList statusLog() const
    {
        const auto *log = controller->statusWindow()->findChild<QTreeWidget *>(QStringLiteral("lvLog"));
        QStringList lines;
        // A missing log widget gives an empty list instead of a crash.
        for (int i = 0; log && i < log->topLevelItemCount(); ++i)
            lines.append(log->topLevelItem(i)->text(0) + QStringLiteral(" | ") + log->topLevelItem(i)->text(1));
        return lines;
    }

    // A row of the message with that number: its unique id is the server's (none when the
    // server has no such message).
    qint64 addBoxRow(table::Table &box, qint64 account, int messageNumber, const QString &header)
    {
        // A separate POP3 session, apart from the controller, reads the server's unique id for the
        // message.
        const auto session = receivetest::otherClient(server->host(), server->pop3Port(), Alice, Password);
        const bool listed = session->Login() && session->Uidl(messageNumber);
        // The uid is the third space-separated field of the reply; when UIDL fails (no such
        // message) the row gets an empty uid.
        const QString uid = listed ? session->ResultString().section(u' ', 2) : QString();
        session->Logout();
        // append returns the new row, whose id the tests use to find it again.
        return box.id(box.append({{QStringLiteral("idaccount"), account},
                                  {QStringLiteral("messagenum"), messageNumber},
                                  {QStringLiteral("uidl"), uid},
                                  {QStringLiteral("idaction"), filter::ActionKill},
                                  {QStringLiteral("from"), QStringLiteral("x@example.net")},
                                  {QStringLiteral("header"), header}}));
    }

    QWidget main;
    ui::ScriptedDialogs dialogs;
    // Routes message boxes to the scripted dialogs, so no dialog blocks and the tests can read
    // what was shown.
    ui::DialogsOverride dialogsOverride{dialogs};
    std::unique_ptr<DovecotServer> server;
    std::unique_ptr<RunController> controller;
};

TEST_F(RunControllerTest, ReceiveFillsTheBoxesAndTheStatusLogWhileTheGuiThreadGoesOn)
{
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    // The middle message is blacklisted, so two rows go to InBox and one to DelBox.
    const QList<QByteArray> messages{message("friend@example.org", "hello"), message("a@spammy.example", "buy"),
                                     message("Carol <carol@example.net>", "minutes")};
    for (const QByteArray &m : messages)
        server->addMessage(Alice, m);
    addAliceAccount();
    QSignalSpy started(controller.get(), &RunController::runStarted);
    QSignalSpy ended(controller.get(), &RunController::receiveEnded);
    QSignalSpy allEnded(controller.get(), &RunController::runEnded);
    QSignalSpy emptied(controller.get(), &RunController::boxesEmptied);
    QSignalSpy range(controller.get(), &RunController::progressRange);
    QSignalSpy progress(controller.get(), &RunController::progressValue);
    bool shownBusyAtStart = false;
    // Checked at the moment runStarted arrives: the status window shown, the busy cursor set and
    // the controller not idle.
    QObject::connect(controller.get(), &RunController::runStarted, [&] {
        shownBusyAtStart = controller->statusWindow()->isVisible() && pointerBusy() && !controller->isIdle();
    });

    // With no run going, stop does nothing and does not block the receive that follows.
    controller->stop(); // nothing goes: nothing happens
    // receive returns at once; the run goes on a worker thread.
    controller->receive();
    // Nothing has happened on this thread yet: the run goes on its own.
    EXPECT_TRUE(controller->isRunning());
    EXPECT_FALSE(controller->isIdle());
    EXPECT_EQ(dm->cdsInBox.rowCount() + dm->cdsDelBox.rowCount(), 0);
    EXPECT_TRUE(started.isEmpty());

    // The status log is printed if the run does not end within the deadline.
    ASSERT_TRUE(waitFor(ended)) << statusLog().join('\n').toStdString();
    EXPECT_TRUE(shownBusyAtStart);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(allEnded.size(), 1);
    EXPECT_EQ(emptied.size(), 1);
    EXPECT_EQ(dm->cdsInBox.rowCount(), 2);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 1);
    QStringList log{"Receiving \"ann\" identity mail | ", " | ", "Login alice@" + server->host() + " | Ok",
                    "Status Information | Ok", "Message Size Listing | Ok"};
    for (int i = 0; i < messages.size(); ++i)
        log.append(QStringLiteral("Retrieving message #%1 (%2b size) | Ok").arg(i + 1).arg(messages[i].size()));
    log << "Logout | " << " | " << "Done | ";
    EXPECT_EQ(statusLog(), log);
    // One range signal carrying the message count, 3, followed by values running from 0 to 3.
    ASSERT_EQ(range.size(), 1);
    EXPECT_EQ(range.first().first().toInt(), 3);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().first().toInt(), 0);
    EXPECT_EQ(progress.last().first().toInt(), 3);
    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(controller->isIdle());
    // After the run, the status window is hidden and the cursor is restored.
    EXPECT_FALSE(controller->statusWindow()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // "View" shows the log of the run that ended, and hides it again.
    controller->toggleStatusWindow();
    EXPECT_TRUE(controller->statusWindow()->isVisible());
    EXPECT_TRUE(pointerBusy());
    EXPECT_EQ(statusLog().last(), QStringLiteral("Done | "));
    controller->toggleStatusWindow();
    EXPECT_FALSE(controller->statusWindow()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(RunControllerTest, StopEndsARunOverManyMessagesWithDoneAndFewerRows)
{
    // Enough messages that the run is still going when stop arrives.
    constexpr int Messages = 1500;
    for (int i = 1; i <= Messages; ++i)
        server->addMessage(Alice, message("sender" + QByteArray::number(i) + "@example.net", "number " + QByteArray::number(i)));
    addAliceAccount();
    QSignalSpy started(controller.get(), &RunController::runStarted);
    QSignalSpy ended(controller.get(), &RunController::receiveEnded);
    // "Stop" as the first message shows in the progress bar; a second run asked for
    // meanwhile does not start.
    QObject::connect(controller.get(), &RunController::progressValue, [this](int value) {
        if (value != 1)
            return;
        controller->stop();
        controller->receive();
        controller->process(ProcessAction::ProcessMail);
    });

    controller->receive();
    ASSERT_TRUE(waitFor(ended));
    EXPECT_EQ(started.size(), 1);
    const int rows = int(dm->cdsInBox.rowCount());
    EXPECT_GT(rows, 0);
    // Some rows arrived, but not all: the run stopped part way through.
    EXPECT_LT(rows, Messages);
    const QStringList log = statusLog();
    ASSERT_GE(log.size(), 3);
    // A stopped run still logs out and ends with Done.
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList{"Logout | ", " | ", "Done | "}));
    EXPECT_FALSE(controller->isRunning());
    // A receive run deletes nothing from the server.
    EXPECT_EQ(server->messageCount(Alice), Messages);
}

TEST_F(RunControllerTest, ClosingDuringARunStopsItAndWaitsForItsThread)
{
    for (int i = 1; i <= 1000; ++i)
        server->addMessage(Alice, message("sender@example.net", "number " + QByteArray::number(i)));
    addAliceAccount();
    QSignalSpy progress(controller.get(), &RunController::progressValue);
    controller->receive();
    // Two progress values mean the run is in the middle of retrieving.
    ASSERT_TRUE(waitFor(progress, 2));

    QElapsedTimer closing;
    closing.start();
    // Destroying the controller must stop the run and wait for its thread, well within 5 seconds.
    controller.reset();
    EXPECT_LT(closing.elapsed(), 5000);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Closing the window while a run waits for a host name that never resolves: the run is asked
// to stop and leaves the lookup behind, so the window goes at once.
TEST_F(RunControllerTest, ClosingDuringAHungHostLookupStopsTheRunSoon)
{
    // Every host lookup hangs until released; waitForLookup returns once the run is stuck in one.
    os::HangingHostResolver resolver;
    addAccount(QStringLiteral("Hung"), QStringLiteral("hung.example"), server->pop3Port(), Alice, Password);
    controller->receive();
    resolver.waitForLookup();

    QElapsedTimer closing;
    closing.start();
    controller.reset();
    EXPECT_LT(closing.elapsed(), 2000);
    // The resolver was never released, so the destructor did not wait for the lookup to finish.
    EXPECT_FALSE(resolver.released());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A run that throws on its thread (out of memory here) ends as a failed run the user is told
// about, and the program goes on: the next run works.
TEST_F(RunControllerTest, ARunThatThrowsOnItsThreadEndsWithAnErrorBoxAndTheNextRunWorks)
{
    server->addMessage(Alice, message("a@example.net", "after"));
    const qint64 account = addAliceAccount();
    // Each of the three kinds of run is started the same way and must end the same way.
    const struct {
        const char *name;
        std::function<void()> start;
    } runs[] = {
        {"receive", [this] { controller->receive(); }},
        {"process", [this] { controller->process(ProcessAction::ProcessMail); }},
        {"account test", [&] { controller->testAccount(account, &main); }},
    };
    QSignalSpy ended(controller.get(), &RunController::runEnded);
    // Makes each run throw out of memory on its thread, as the test's own comment says.
    mailClients.outOfMemory = true;
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        // Counts runEnded before each start, so every run's own end is awaited.
        const qsizetype endedBefore = ended.size();
        run.start();
        ASSERT_TRUE(waitFor(ended, int(endedBefore) + 1));
        EXPECT_FALSE(controller->isRunning());
        const QList<ui::ShownDialog> shown = dialogs.shownMessages();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last().caption, QStringLiteral("Error"));
        EXPECT_EQ(shown.last().text, QStringLiteral("The run ended early: out of memory"));
        EXPECT_EQ(shown.last().icon, ui::MessageIcon::Error);
        EXPECT_FALSE(controller->statusWindow()->isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // Exactly one error box per run, none left over.
    EXPECT_EQ(dialogs.shownMessages().size(), qsizetype(std::size(runs)));

    mailClients.outOfMemory = false;
    QSignalSpy received(controller.get(), &RunController::receiveEnded);
    controller->receive();
    ASSERT_TRUE(waitFor(received));
    EXPECT_EQ(dm->cdsInBox.rowCount(), 1);
}

TEST_F(RunControllerTest, ProcessDeletesTheDelBoxMessagesMailsTheHeaderCopyAndStartsTheMailClient)
{
    testsupport::SmtpServer smtp({});
    // Ads kills messages whose subject contains the word "offer" and mails their header copy.
    addCategory(QStringLiteral("Ads"), filter::ActionKillSendHeader, QString::number(receivetest::FieldSubject),
                receivetest::RuleContainsWord, QStringLiteral("offer"));
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    const QByteArray keep = message("friend@example.org", "hello");
    for (const QByteArray &m : {keep, message("a@spammy.example", "buy"), message("shop@example.com", "special offer today")})
        server->addMessage(Alice, m);
    const qint64 account = addAliceAccount();
    // The SMTP host and port are set on the account so the header copy reaches the test server.
    dm->postAccount(account, {{QStringLiteral("smtp_host"), smtp.host()}, {QStringLiteral("smtp_host_port"), smtp.port()}});
    // The name in brackets is split into program and argument, as the launcher's record below
    // shows.
    dm->cdsIdentities.setValue(dm->cdsIdentities.rowOfId(dm->currentIdentity()), QStringLiteral("mailclient"),
                               QStringLiteral("Fake Mail [fakemail --now]"));
    os::RecordingProgramLauncher launcher;
    // The launch is made to fail, so the test can check the error box.
    launcher.succeeds = false;
    os::ProgramLauncherOverride launcherOverride(launcher);

    QSignalSpy received(controller.get(), &RunController::receiveEnded);
    controller->receive();
    ASSERT_TRUE(waitFor(received));
    // The blacklisted message and the "offer" message.
    ASSERT_EQ(dm->cdsDelBox.rowCount(), 2);

    QSignalSpy processed(controller.get(), &RunController::processEnded);
    QSignalSpy started(controller.get(), &RunController::runStarted);
    controller->process(ProcessAction::RunMailClient);
    // A process run keeps the controller idle, unlike receive.
    EXPECT_TRUE(controller->isIdle()) << "only a receive run makes the program busy";
    ASSERT_TRUE(waitFor(processed)) << statusLog().join('\n').toStdString();

    EXPECT_EQ(started.size(), 1);
    // The DelBox is emptied and only the kept message stays on the server.
    EXPECT_TRUE(dm->cdsDelBox.isEmpty());
    EXPECT_EQ(server->messages(Alice), QList<QByteArray>{keep});
    const QList<testsupport::SmtpServer::Message> mailed = smtp.messages();
    ASSERT_EQ(mailed.size(), 1) << smtp.log().toStdString();
    EXPECT_EQ(mailed.first().recipients, QStringList{QStringLiteral("alice@example.org")});
    EXPECT_TRUE(mailed.first().content.contains("X-Sorvex: Filtered\r\n"));
    EXPECT_TRUE(mailed.first().content.contains("Subject: Filtered: special offer today\r\n"));
    const QStringList log = statusLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Sending header of the message | Done"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Deleting message #2 from account \"Alice\" | Ok"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Deleting message #3 from account \"Alice\" | Ok"))) << log.join('\n').toStdString();
    EXPECT_FALSE(controller->statusWindow()->isVisible());

    // Process&&Run starts the mail client afterwards; its failed start is an error box.
    EXPECT_EQ(launcher.started,
              (QList<os::RecordingProgramLauncher::Start>{{QStringLiteral("fakemail"), {QStringLiteral("--now")}}}));
    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().caption, QStringLiteral("Error"));
    EXPECT_TRUE(shown.first().text.startsWith(QStringLiteral("Error running mail client"))) << shown.first().text.toStdString();
    EXPECT_EQ(shown.first().icon, ui::MessageIcon::Error);
}

TEST_F(RunControllerTest, RunningMailClientRefusesEitherRunWithAMessageAndChangesNothing)
{
    // Makes the controller see a running mail client, so both runs are refused before they start.
    pretendMailClientRuns();
    const qint64 account = addAliceAccount();
    server->addMessage(Alice, message("a@example.net", "kept"));
    // Rows in both boxes, so the test can show that a refused run leaves them untouched.
    addBoxRow(dm->cdsInBox, account, 1, QStringLiteral("earlier"));
    addBoxRow(dm->cdsDelBox, account, 1, QStringLiteral("earlier"));
    QSignalSpy started(controller.get(), &RunController::runStarted);
    QSignalSpy ended(controller.get(), &RunController::runEnded);
    QSignalSpy received(controller.get(), &RunController::receiveEnded);
    QSignalSpy processed(controller.get(), &RunController::processEnded);

    controller->receive();
    // runEnded still comes for a refused run, though runStarted never does.
    ASSERT_TRUE(waitFor(ended, 1));
    controller->process(ProcessAction::ProcessMail);
    ASSERT_TRUE(waitFor(ended, 2));

    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(processed.isEmpty());
    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 2);
    for (const ui::ShownDialog &box : shown) {
        EXPECT_EQ(box.caption, QStringLiteral("Error receiving mail"));
        EXPECT_EQ(box.text, QStringLiteral("Please close Fake Mail email client before using this program"));
        EXPECT_EQ(box.icon, ui::MessageIcon::Error);
    }
    EXPECT_EQ(dm->cdsInBox.rowCount(), 1);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 1);
    EXPECT_EQ(server->messageCount(Alice), 1);
    EXPECT_FALSE(controller->statusWindow()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(RunControllerTest, BodyRetrievalPutsTheWholeMessageIntoTheRowOrSaysWhyNot)
{
    server->addMessage(Alice, message("Carol <carol@example.net>", "minutes"));
    const qint64 account = addAliceAccount();
    // A row for message 1, which exists on the server with its uid.
    const qint64 fetched = addBoxRow(dm->cdsDelBox, account, 1, QStringLiteral("From: carol@example.net\r\n"));
    // A row for message 9, which the server does not have, so its uid is empty.
    const qint64 missing = addBoxRow(dm->cdsInBox, account, 9, QStringLiteral("From: x@example.net\r\n"));
    QSignalSpy retrieved(controller.get(), &RunController::bodyRetrieved);
    QSignalSpy ended(controller.get(), &RunController::runEnded);

    controller->retrieveBody(Box::DelBox, fetched);
    // The busy cursor is set as soon as the retrieval is asked for.
    EXPECT_TRUE(pointerBusy());
    ASSERT_TRUE(waitFor(ended, 1));
    ASSERT_EQ(retrieved.size(), 1);
    EXPECT_EQ(retrieved.first().at(0).value<Box>(), Box::DelBox);
    EXPECT_EQ(retrieved.first().at(1).toLongLong(), fetched);
    const table::Table &delBox = dm->cdsDelBox;
    // The whole message, body text included, replaces the stored header.
    EXPECT_TRUE(delBox.text(delBox.rowOfId(fetched), QStringLiteral("header")).contains(QStringLiteral("Text of minutes")));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    controller->retrieveBody(Box::InBox, missing);
    ASSERT_TRUE(waitFor(ended, 2));
    // A failed retrieval emits no bodyRetrieved, leaves the header as it was and shows an error
    // box.
    EXPECT_EQ(retrieved.size(), 1);
    const table::Table &inBox = dm->cdsInBox;
    EXPECT_EQ(inBox.text(inBox.rowOfId(missing), QStringLiteral("header")), QStringLiteral("From: x@example.net\r\n"));
    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.startsWith(QStringLiteral("The message could not be retrieved: "))) << shown.first().text.toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
