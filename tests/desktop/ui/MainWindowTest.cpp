/*
 * Drives the program's main window through Qt Test against a temporary data module and checks what
 * the user would see: login and identity handling, mode captions, views, the timer and receive,
 * process and stop runs. MainWindowTest opens a TSorvexWindow over the fixture's data module and
 * translator, and it must be destroyed before the module it references. MainWindowReceiveTest adds
 * a Dovecot server with one POP3 account and logs in through auto-login before each test. Modal
 * dialogs are answered ahead of time with onNextModal, message boxes through the fixture's dialogs
 * recorder, and runs are awaited with QTRY so events keep flowing while they go.
 */
#include "DesktopUiFixture.h"

#include "desktop/ui/BoxGrid.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/DelboxFrame.h"
#include "desktop/ui/InboxFrame.h"
#include "desktop/ui/RetrievalStatusForm.h"
#include "desktop/ui/RunController.h"
#include "desktop/ui/SorvexWindow.h"
#include "i18n/LanguageFiles.h"
#include "i18n/Translator.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/ServerSupport.h"
#include "platform/ini/IniFile.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace desktopuitest {

namespace {

using desktop::TSorvexWindow;

void click(QWidget *window, const char *button)
{
    // Looks the button up by object name under the given widget and clicks it with the left mouse
    // button, as a user would.
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

// Chooses the identity and types each password in turn, pressing "Continue" after each; then
// presses "Exit" when the dialog is still open.
void answerLogin(const QString &identity, const QStringList &passwords, bool exitAfter)
{
    // The handler runs later, when the login form opens modally after answerLogin has returned, so
    // identity and passwords are captured by value; references would dangle by then.
    onNextModal([=](QWidget *form) {
        auto *identities = child<QComboBox>(form, "cbIdentity");
        // findText gives -1 for an unknown name, which leaves the combo box with no selection.
        identities->setCurrentIndex(identities->findText(identity));
        for (const QString &password : passwords) {
            auto *edit = child<QLineEdit>(form, "edtPassword");
            edit->setText(password);
            // Each press of Continue either accepts the password and closes the form or leaves it
            // open for the next try.
            click(form, "btnContinue");
            // Once the form has closed on an accepted password, the remaining passwords are not
            // typed and Exit is not pressed.
            if (!form->isVisible())
                return;
        }
        // With an empty password list this only picks the identity and presses Exit, as the
        // "Change Identities" checks use it.
        if (exitAfter)
            click(form, "btnExit");
    });
}

// Fixture with a translator over installed language files and at most one main window at a time.
class MainWindowTest : public DesktopUiFixture {
protected:
    void SetUp() override
    {
        DesktopUiFixture::SetUp();
        // The language files are written into the fixture's directory before the translator that
        // reads them is created.
        i18n::installLanguageFiles(dir.path());
        // Created with new and not deleted here; tests that replace dm through reopened() create a
        // fresh translator for the new module.
        dmTranslator = new i18n::TTranslator(dir.path(), dm.get());
        dm->setTranslator(dmTranslator);
    }

    void TearDown() override
    {
        // The window holds a reference to *dm, so it is destroyed before the base fixture tears
        // the module down.
        window.reset();
        DesktopUiFixture::TearDown();
    }

    TSorvexWindow &open()
    {
        // Any window from an earlier open() is replaced and destroyed by this assignment.
        window = std::make_unique<TSorvexWindow>(*dm, *dmTranslator);
        return *window;
    }

    desktop::DataModuleActions &actions() { return window->actions(); }

    // Item text of the mode list at that row, for example "Incoming mail(3)" once the InBox holds
    // three rows.
    QString modeText(int mode) const { return window->modeList()->item(mode)->text(); }

    void appendRows(table::Table &box, int rows)
    {
        // Row i gets sender "sender<i>@example.net", subject "message <i>" and size 100 + i; rows
        // = 3 gives sizes 100, 101 and 102.
        for (int i = 0; i < rows; ++i)
            box.append({{QStringLiteral("from"), QStringLiteral("sender%1@example.net").arg(i)},
                        {QStringLiteral("subject"), QStringLiteral("message %1").arg(i)},
                        {QStringLiteral("size"), 100 + i}});
    }

    i18n::TTranslator *dmTranslator = nullptr;
    std::unique_ptr<TSorvexWindow> window;
};

TEST_F(MainWindowTest, LoginAsksForTheIdentityAndItsPassword)
{
    // One login attempt: the passwords typed in order, whether Exit follows, the expected outcome
    // and how many invalid-password messages are shown.
    struct Case {
        const char *name;
        QString identity;
        QStringList passwords;
        bool exitAfter;
        bool loggedIn;
        int invalidPasswordMessages;
    };
    // "wrong three times, then Exit" expects three messages, one per rejected password; an empty
    // password counts as wrong only for an identity that has a password.
    const QList<Case> cases = {
        {"right password", QStringLiteral("bob"), {QStringLiteral("builder")}, false, true, 0},
        {"empty password of an identity without one", QStringLiteral("nobody"), {QString()}, false, true, 0},
        {"wrong, then right", QStringLiteral("bob"), {QStringLiteral("x"), QStringLiteral("builder")}, false, true, 1},
        {"wrong three times, then Exit", QStringLiteral("bob"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true, false, 3},
        {"empty password of an identity with one, then Exit", QStringLiteral("bob"), {QString()}, true, false, 1},
    };
    const qint64 bob = dm->addIdentity(QStringLiteral("bob"), QStringLiteral("builder"));
    dm->addIdentity(QStringLiteral("nobody"), QString());

    // Each case opens a new window so the login starts from the state before any login.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded dialogs so shownMessages counts only this case's messages.
        dialogs.clear();
        open();
        // Before any login the actions report the login as cancelled.
        EXPECT_TRUE(actions().loginCancelled());
        answerLogin(c.identity, c.passwords, c.exitAfter);
        actions().Login->trigger();

        EXPECT_EQ(dialogs.shownMessages().size(), c.invalidPasswordMessages);
        EXPECT_EQ(actions().loginCancelled(), !c.loggedIn);
        if (c.loggedIn) {
            EXPECT_EQ(actions().loggedUserName(), c.identity);
            // The streamed caption is printed only when the check fails.
            EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("User: ") + c.identity)) << window->windowTitle().toStdString();
            EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Last check: ")));
            const int row = dm->cdsIdentities.rowOfId(dm->currentIdentity());
            // A successful login makes that identity the default one, so it is preselected at the
            // next login.
            EXPECT_TRUE(dm->cdsIdentities.boolean(row, QStringLiteral("default"))) << "preselected next time";
        } else {
            EXPECT_EQ(actions().loggedIdentityId(), -1);
            EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("User:")));
        }
        // Restores bob as default after each case, since a successful login as "nobody" would
        // leave that identity preselected for the cases that follow.
        window.reset();
        dm->setDefaultIdentity(bob);
    }
}

TEST_F(MainWindowTest, AnIdentityWithAutoLoginLogsInWithoutTheDialog)
{
    dm->addIdentity(QStringLiteral("bob"), QStringLiteral("builder"));
    const qint64 ann = dm->addIdentity(QStringLiteral("ann"), QStringLiteral("secret"));
    dm->setAutoLogin(ann, true);
    // The auto-login flag has to come from the stored data, so the module is reopened after it is
    // set and before the window opens.
    dm = reopened();
    dmTranslator = new i18n::TTranslator(dir.path(), dm.get());
    open();
    actions().Login->trigger();
    // No dialog at all was recorded, so the login form never opened.
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_FALSE(actions().loginCancelled());
    EXPECT_EQ(actions().loggedUserName(), QStringLiteral("ann"));
    EXPECT_TRUE(actions().AutoLogin->isChecked());

    // A language change keeps who is logged in and the time of the last check in the caption.
    const QString lastCheck = window->windowTitle().section(QStringLiteral("Last check: "), 1);
    ASSERT_FALSE(lastCheck.isEmpty()) << window->windowTitle().toStdString();
    dmTranslator->ChangeLanguage(i18n::TLanguage::German);
    // The captions are checked only after posted events have been handled, so the language change
    // has reached the window by then.
    handlePostedEvents();
    // The expected German caption carries the program name in front; the English one starts with
    // the spaces only.
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Velto Sorvex     Benutzer: ann    Letzte Abfrage: ") + lastCheck);
    dmTranslator->ChangeLanguage(i18n::TLanguage::English);
    handlePostedEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("     User: ann    Last check: ") + lastCheck);

    // "Change Identities" asks again even so; Exit keeps ann logged in.
    answerLogin(QStringLiteral("bob"), {}, true);
    actions().ChangeIdentities->trigger();
    EXPECT_TRUE(actions().loginCancelled());
    EXPECT_EQ(actions().loggedUserName(), QStringLiteral("ann"));
    EXPECT_EQ(dm->currentIdentity(), ann);

    // AutoLogin was checked after the auto-login, so triggering it turns it off and no identity
    // row carries the flag any more.
    actions().AutoLogin->trigger();
    EXPECT_EQ(dm->autoLoginRow(), -1) << "toggled off";
}

TEST_F(MainWindowTest, TheLoginSaysWhichAccountsBelongToNoIdentity)
{
    const qint64 ann = dm->addIdentity(QStringLiteral("ann"), QString());
    dm->setAutoLogin(ann, true);
    // ann + 1 is an identity id that no identity has, since ann is the only identity, so this
    // account belongs to none.
    dm->postAccount(desktop::TDM::NewRow, {{QStringLiteral("identity"), ann + 1},
                                           {QStringLiteral("description"), QStringLiteral("Lost")},
                                           {QStringLiteral("login"), QStringLiteral("l")},
                                           {QStringLiteral("email"), QStringLiteral("l@example.org")}});
    dm = reopened();
    dmTranslator = new i18n::TTranslator(dir.path(), dm.get());
    dm->setTranslator(dmTranslator);
    // German is chosen before the window opens, so the warning raised during login is in German.
    dmTranslator->ChangeLanguage(i18n::TLanguage::German);
    open();
    actions().Login->trigger();
    // The login itself still succeeds; only one warning names the orphaned accounts by
    // description.
    ASSERT_FALSE(actions().loginCancelled());
    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, ui::MessageIcon::Warning);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral(u"Die Konten \"Lost\" gehören zu keiner Identität")))
        << shown[0].text.toStdString();
    // ann owns no accounts, so none are logged in with her.
    EXPECT_TRUE(dm->loggedAccountRows().isEmpty());
}

TEST_F(MainWindowTest, IdentityActionsFollowTheIdentities)
{
    open();
    // With no identity these three actions have nothing to act on.
    for (QAction *action : {actions().DeleteIdentity, actions().DefaultIdentity, actions().AutoLogin})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString() << ": no identities";

    // "Add Identity" takes name and password; the only identity becomes the default one.
    onNextModal([](QWidget *dialog) {
        child<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("ann"));
        child<QLineEdit>(dialog, "edtPassword")->setText(QStringLiteral("pw"));
        child<QLineEdit>(dialog, "edtRepeat")->setText(QStringLiteral("pw"));
        click(dialog, "btnOK");
    });
    actions().AddIdentity->trigger();
    ASSERT_EQ(dm->cdsIdentities.rowCount(), 1);
    EXPECT_TRUE(dm->cdsIdentities.boolean(0, QStringLiteral("default")));
    EXPECT_TRUE(dm->checkIdentityPassword(0, QStringLiteral("pw")));
    EXPECT_TRUE(actions().AutoLogin->isEnabled());
    EXPECT_TRUE(actions().DeleteIdentity->isEnabled());
    // DefaultIdentity is enabled only while the current identity is not the default one.
    EXPECT_FALSE(actions().DefaultIdentity->isEnabled()) << "it is the default one already";

    // A second identity made current and set as default leaves exactly one default.
    const qint64 bob = dm->addIdentity(QStringLiteral("bob"), QString());
    // Making bob current enables DefaultIdentity, since ann is still the default.
    dm->setCurrentIdentity(bob);
    EXPECT_TRUE(actions().DefaultIdentity->isEnabled());
    actions().DefaultIdentity->trigger();
    int defaults = 0;
    // Counts the default flags across all rows to check that setting bob cleared ann's.
    for (int row = 0; row < dm->cdsIdentities.rowCount(); ++row)
        defaults += dm->cdsIdentities.boolean(row, QStringLiteral("default")) ? 1 : 0;
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(dm->cdsIdentities.boolean(dm->cdsIdentities.rowOfId(bob), QStringLiteral("default")));

    // "Delete Identity": No keeps it; Yes deletes it and asks for an identity, Exit ends.
    dialogs.queueMessageAnswer(ui::MessageAnswer::No);
    actions().DeleteIdentity->trigger();
    EXPECT_EQ(dm->cdsIdentities.rowCount(), 2);
    // Created after the refused deletion, so the count covers only the deletion below.
    QSignalSpy quit(&actions(), &desktop::DataModuleActions::quitRequested);
    dialogs.queueMessageAnswer(ui::MessageAnswer::Yes);
    // After a confirmed deletion of the current identity a login is asked; picking ann and
    // pressing Exit leads to one quit request.
    answerLogin(QStringLiteral("ann"), {}, true);
    actions().DeleteIdentity->trigger();
    ASSERT_EQ(dm->cdsIdentities.rowCount(), 1);
    EXPECT_EQ(dm->cdsIdentities.text(0, QStringLiteral("username")), QStringLiteral("ann"));
    EXPECT_EQ(quit.count(), 1);
    // A freshly reopened module reads the stored identities, so one row there means the deletion
    // was written out.
    EXPECT_EQ(reopened()->cdsIdentities.rowCount(), 1) << "the deletion is stored";
}

TEST_F(MainWindowTest, ModeCaptionsCarryTheRowCountsAcrossALanguageChange)
{
    open();
    EXPECT_EQ(modeText(TSorvexWindow::IncomingMail), QStringLiteral("Incoming mail"));
    appendRows(dm->cdsInBox, 3);
    appendRows(dm->cdsDelBox, 1);
    // The row count is appended to the caption without a space and is left out when the box is
    // empty.
    EXPECT_EQ(modeText(TSorvexWindow::IncomingMail), QStringLiteral("Incoming mail(3)"));
    EXPECT_EQ(modeText(TSorvexWindow::DeletedMail), QStringLiteral("Deleted mail(1)"));
    // ProcessMail is enabled while the DelBox has rows.
    EXPECT_TRUE(actions().ProcessMail->isEnabled()) << "the DelBox has rows";

    dmTranslator->ChangeLanguage(i18n::TLanguage::German);
    handlePostedEvents();
    // The counts survive the retranslation: the German captions carry the same numbers.
    EXPECT_EQ(modeText(TSorvexWindow::IncomingMail), QStringLiteral("Eingehende Post(3)"));
    EXPECT_EQ(modeText(TSorvexWindow::DeletedMail), QStringLiteral("Gelöschte Post(1)"));
    EXPECT_EQ(actions().ReceiveIdentityMail->text(), QStringLiteral("Post empfangen"));

    // Emptying both boxes drops the counts from the captions and disables ProcessMail and
    // RunMailClient.
    dm->emptyBoxes();
    EXPECT_EQ(modeText(TSorvexWindow::IncomingMail), QStringLiteral("Eingehende Post"));
    EXPECT_EQ(modeText(TSorvexWindow::DeletedMail), QStringLiteral("Gelöschte Post"));
    EXPECT_FALSE(actions().ProcessMail->isEnabled());
    EXPECT_FALSE(actions().RunMailClient->isEnabled());
}

TEST_F(MainWindowTest, ModesShowTheirViewsAndLaterOnesAPlainPage)
{
    open();
    // The window is shown so that isVisible reflects which work area the current mode displays.
    window->show();
    // Selecting each mode in turn must make that mode's work area visible.
    for (int mode = 0; mode < TSorvexWindow::ModeCount; ++mode) {
        window->modeList()->setCurrentRow(mode);
        EXPECT_TRUE(window->workArea(TSorvexWindow::Mode(mode))->isVisible()) << mode;
    }
    EXPECT_TRUE(window->workArea(TSorvexWindow::IncomingMail) == window->inbox());
    EXPECT_TRUE(window->workArea(TSorvexWindow::DeletedMail) == window->delbox());
    // Friends and BlackList are checked by object name; the two mail modes use the inbox and
    // delbox frames themselves.
    EXPECT_EQ(window->workArea(TSorvexWindow::Friends)->objectName(), QStringLiteral("FriendsFrame"));
    EXPECT_EQ(window->workArea(TSorvexWindow::BlackList)->objectName(), QStringLiteral("BlackListFrame"));
    EXPECT_FALSE(window->statusPanel()->isVisible()) << "no run goes";
    // "Stop" with no run changes nothing.
    click(window.get(), "btnStop");
    EXPECT_FALSE(window->statusPanel()->isVisible());
    EXPECT_FALSE(window->runs().isRunning());

    // "E&xit" closes the window, which ends the program.
    QSignalSpy closed(window.get(), &TSorvexWindow::closed);
    window->findChild<QAction *>(QStringLiteral("FileExit"))->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, TheTimerFollowsMiscIni)
{
    // The values are set in memory only; misc.ini exists on disk only after save below.
    IniFile misc(dir.filePath(QStringLiteral("misc.ini")));
    misc.setValue(QStringLiteral("timer"), QStringLiteral("minuts"), QStringLiteral("20"));
    misc.setValue(QStringLiteral("timer"), QStringLiteral("hours"), QStringLiteral("1"));
    misc.setValue(QStringLiteral("timer"), QStringLiteral("enable"), true);
    open();
    // The module read no misc.ini when it opened, so the timer is off and keeps its interval of 15
    // minutes, 15 * 60000 = 900000 ms.
    EXPECT_FALSE(actions().timer().isActive()) << "no misc.ini when the module opened";
    EXPECT_EQ(actions().timer().interval(), 15 * 60000);
    misc.save();
    // The window goes first because it references the module that reopened() replaces.
    window.reset();
    dm = reopened();
    dmTranslator = new i18n::TTranslator(dir.path(), dm.get());
    open();
    EXPECT_TRUE(actions().timer().isActive());
    // 20 minutes plus 1 hour: 20 * 60000 + 3600000 = 4800000 ms.
    EXPECT_EQ(actions().timer().interval(), 20 * 60000 + 3600000);
}

TEST_F(MainWindowTest, MinimizingWithoutANotificationAreaIsOrdinary)
{
    open();
    window->show();
    // The test depends on there being no notification area, so it stops here on a platform that
    // has one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has none";
    window->showMinimized();
    handlePostedEvents();
    EXPECT_TRUE(window->isVisible());
    // Without a notification area the tray icon stays hidden and the minimized window stays
    // visible.
    EXPECT_FALSE(window->trayIcon()->isVisible());
}

// A receive run from the toolbar over a real server: the window goes on handling events
// while the rows arrive, and "Stop" ends the run early with "Done".
class MainWindowReceiveTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A POP3 server with one mailbox, user alice with password pw.
        server = std::make_unique<testsupport::DovecotServer>(
            testsupport::DovecotServer::Options{{{QStringLiteral("alice"), QStringLiteral("pw")}}});
        // ann has no password and auto-login, so the Login below passes without a dialog.
        const qint64 ann = dm->addIdentity(QStringLiteral("ann"), QString());
        dm->setAutoLogin(ann, true);
        dm->setCurrentIdentity(ann);
        dm->postAccount(desktop::TDM::NewRow,
                        {{QStringLiteral("description"), QStringLiteral("Alice")},
                         {QStringLiteral("host"), server->host()},
                         {QStringLiteral("port"), server->pop3Port()},
                         {QStringLiteral("login"), QStringLiteral("alice")},
                         {QStringLiteral("email"), QStringLiteral("alice@example.org")}},
                        QStringLiteral("pw"));
        // Senders under spam.example are black-listed, so a receive puts their messages in the
        // DelBox.
        dm->postName(dm->cdsBlackList, desktop::TDM::NewRow, QStringLiteral("spam.example"));
        // Reopened so the stored auto-login, account and black list are what the new window sees.
        dm = reopened();
        dmTranslator = new i18n::TTranslator(dir.path(), dm.get());
        dm->setTranslator(dmTranslator);
        open();
        window->show();
        actions().Login->trigger();
        ASSERT_FALSE(actions().loginCancelled());
    }

    void addMessages(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Every third message, i = 0, 3, 6 and so on, comes from spam.example; 600 messages
            // give 200 black-listed and 400 others, 9 give 3 and 6, 2 give x0 and friend1.
            const QByteArray from = i % 3 == 0 ? "x" + QByteArray::number(i) + "@spam.example"
                                               : "friend" + QByteArray::number(i) + "@example.org";
            server->addMessage(QStringLiteral("alice"), "From: " + from + "\r\nSubject: message " +
                                                            QByteArray::number(i) + "\r\n\r\nBody\r\n");
        }
    }

    QToolButton *toolButton(QAction *action) const
    {
        // The toolbar's own button for the action, so clicking it goes through the toolbar as a
        // user's click does.
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("ToolBar"));
        return qobject_cast<QToolButton *>(bar->widgetForAction(action));
    }

    QString lastLogEntry() const
    {
        // Reads the first column of the last top-level item of the status window's log tree; an
        // empty log yields an empty string.
        auto *log = window->runs().statusWindow()->findChild<QTreeWidget *>();
        const int count = log->topLevelItemCount();
        return count ? log->topLevelItem(count - 1)->text(0) : QString();
    }

    std::unique_ptr<testsupport::DovecotServer> server;
};

TEST_F(MainWindowReceiveTest, TheToolbarsReceiveFillsBothBoxesWhileTheWindowRuns)
{
    addMessages(600);
    // timers go on firing during the run: item views lay out and windows paint from them
    int ticks = 0;
    // A 1 ms timer that counts only while a run goes, which shows the event loop kept running
    // during the run.
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (window->runs().isRunning())
            ++ticks;
    });
    heartbeat.start(1);

    // what the window shows once the run has begun
    bool panelShown = false;
    bool receiveEnabled = true;
    bool listActionsEnabled = true;
    // The friends list gets one entry before the run; the test requires postName to return no
    // value here before it goes on.
    ASSERT_FALSE(dm->postName(dm->cdsFriends, desktop::TDM::NewRow, QStringLiteral("pal@friends.example")).has_value());
    // Takes a snapshot of the window's state at the moment the run starts, since by the time the
    // QTRY wait ends the run is over.
    QObject::connect(&window->runs(), &desktop::RunController::runStarted, window.get(), [&] {
        panelShown = window->statusPanel()->isVisible();
        receiveEnabled = actions().ReceiveIdentityMail->isEnabled();
        listActionsEnabled = actions().AddFriends->isEnabled() || actions().FriendsRemove->isEnabled() ||
                             actions().AddBlackList->isEnabled();
    });

    QTest::mouseClick(toolButton(actions().ReceiveIdentityMail), Qt::LeftButton);
    // The click starts the run at once, before any event is processed.
    EXPECT_TRUE(window->runs().isRunning());
    // QTRY keeps processing events while it waits, so the run and the heartbeat can proceed for up
    // to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    EXPECT_TRUE(panelShown);
    EXPECT_FALSE(receiveEnabled) << "no second run meanwhile";
    EXPECT_FALSE(listActionsEnabled) << "the lists' Add and Remove wait for the run";

    EXPECT_GT(ticks, 0) << "the window went on handling its timers";
    // 400 messages from example.org land in the InBox and the 200 black-listed ones in the DelBox.
    EXPECT_EQ(dm->cdsInBox.rowCount(), 400);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 200);
    EXPECT_EQ(modeText(TSorvexWindow::IncomingMail), QStringLiteral("Incoming mail(400)"));
    EXPECT_EQ(modeText(TSorvexWindow::DeletedMail), QStringLiteral("Deleted mail(200)"));
    EXPECT_FALSE(window->statusPanel()->isVisible());
    EXPECT_TRUE(actions().ReceiveIdentityMail->isEnabled());
    EXPECT_TRUE(actions().ProcessMail->isEnabled());
    EXPECT_TRUE(actions().AddFriends->isEnabled());
    EXPECT_TRUE(actions().FriendsRemove->isEnabled());
    // A receive run that ends normally logs "Done" as its last entry.
    EXPECT_EQ(lastLogEntry(), QStringLiteral("Done"));

    // The process run deletes the DelBox's messages on the server.
    QTest::mouseClick(toolButton(actions().ProcessMail), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 0);
    EXPECT_EQ(server->messageCount(QStringLiteral("alice")), 400);
    EXPECT_FALSE(actions().ProcessMail->isEnabled());
}

// Selects the grid's row that shows the address, so that a move acts on it.
void selectRowShowing(desktop::BoxGrid *grid, const QString &address)
{
    // Scans every cell row by row and makes the first cell whose shown text contains the address
    // current; it matches substrings, not whole cells.
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            const QModelIndex cell = grid->model()->index(row, column);
            if (grid->shownText(cell).contains(address)) {
                grid->setCurrentIndex(cell);
                return;
            }
        }
    }
    // A non-fatal failure, so the test goes on and the following move acts on whatever row is
    // current.
    ADD_FAILURE() << "no row shows " << address.toStdString();
}

// The box and reason of each row, by its sender, as the two boxes hold them.
QStringList boxedSenders(const desktop::TDM &dm)
{
    QStringList rows;
    for (int row = 0; row < dm.cdsInBox.rowCount(); ++row)
        rows.append(QStringLiteral("InBox ") + dm.cdsInBox.text(row, QStringLiteral("from")));
    for (int row = 0; row < dm.cdsDelBox.rowCount(); ++row)
        rows.append(QStringLiteral("DelBox %1 (%2)")
                        .arg(dm.cdsDelBox.text(row, QStringLiteral("from")),
                             dm.cdsDelBox.text(row, QStringLiteral("Prichina"))));
    // Sorted so the comparison does not depend on the order the boxes hold their rows in.
    rows.sort();
    return rows;
}

TEST_F(MainWindowReceiveTest, RowsTheUserMovedStayInTheirBoxAtTheNextReceiveWhileOnTheServer)
{
    addMessages(2); // x0@spam.example caught by the black list, friend1@example.org in the InBox
    // A third message, from spam.example, also lands in the DelBox at the first receive; the
    // returned path is used later to delete it on the server.
    const QString laterDeleted = server->addMessage(QStringLiteral("alice"),
                                                    "From: gone@spam.example\r\nSubject: gone\r\n\r\nBody\r\n");
    const auto receive = [this] {
        QTest::mouseClick(toolButton(actions().ReceiveIdentityMail), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    };
    receive();
    auto *inGrid = window->inbox()->findChild<desktop::BoxGrid *>();
    auto *delGrid = window->delbox()->findChild<desktop::BoxGrid *>();
    // friend1 goes from the InBox to the DelBox, and x0 and gone from the DelBox to the InBox,
    // reversing each first placement.
    selectRowShowing(inGrid, QStringLiteral("friend1@example.org"));
    child<QAction>(window->inbox(), "MoveToDelBox")->trigger();
    selectRowShowing(delGrid, QStringLiteral("x0@spam.example"));
    child<QAction>(window->delbox(), "MoveToInBox")->trigger();
    selectRowShowing(delGrid, QStringLiteral("gone@spam.example"));
    child<QAction>(window->delbox(), "MoveToInBox")->trigger();

    // Receiving again puts each moved message back where the user moved it, not where the black
    // list would place it.
    receive();
    const QStringList moved{"DelBox friend1@example.org (Moved from InBox)", "InBox gone@spam.example",
                            "InBox x0@spam.example"};
    EXPECT_EQ(boxedSenders(*dm), moved);
    receive();
    EXPECT_EQ(boxedSenders(*dm), moved) << "a move holds for every run, not just the next one";

    // Another client deletes a moved message: its move is forgotten.
    int gone = -1;
    // Finds the InBox row of the message that is deleted next, to take its uidl and account for
    // the final check.
    for (int row = 0; row < dm->cdsInBox.rowCount(); ++row) {
        if (dm->cdsInBox.text(row, QStringLiteral("from")) == QStringLiteral("gone@spam.example"))
            gone = row;
    }
    ASSERT_GE(gone, 0);
    const QString goneUidl = dm->cdsInBox.text(gone, QStringLiteral("uidl"));
    ASSERT_FALSE(goneUidl.isEmpty());
    const qint64 account = dm->cdsInBox.integer(gone, QStringLiteral("idaccount"));
    // The server may have moved the file it delivered into cur/, its name followed by flags.
    const QString name = QFileInfo(laterDeleted).fileName();
    int removed = 0;
    for (const char *folder : {"/new", "/cur"}) {
        QDir dir(server->maildirPath(QStringLiteral("alice")) + QLatin1String(folder));
        for (const QString &file : dir.entryList({name + QLatin1Char('*')}, QDir::Files))
            removed += dir.remove(file) ? 1 : 0;
    }
    ASSERT_EQ(removed, 1);
    // The message is no longer on the server, so it leaves the boxes and boxOf no longer knows a
    // move for its uidl.
    receive();
    EXPECT_EQ(boxedSenders(*dm),
              (QStringList{"DelBox friend1@example.org (Moved from InBox)", "InBox x0@spam.example"}));
    EXPECT_EQ(dm->boxMoves().boxOf(dm->loggedIdentity(), account, goneUidl, QString(), 0), std::nullopt);
}

TEST_F(MainWindowReceiveTest, ATimerTickReceivesThenProcessesAndDoesNothingDuringARun)
{
    addMessages(9);
    QSignalSpy started(&window->runs(), &desktop::RunController::runStarted);
    // A tick starts a receive run at once.
    actions().timerTick();
    ASSERT_TRUE(window->runs().isRunning());
    // A tick while a run goes starts nothing, so the spy still ends at two runs: the receive and
    // the process run that follows it.
    actions().timerTick(); // during the receive run: nothing
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 2 && !window->runs().isRunning(), 20000);
    // Of 9 messages 6 stay in the InBox; the 3 black-listed ones were processed, leaving 6 on the
    // server.
    EXPECT_EQ(dm->cdsInBox.rowCount(), 6);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 0) << "processed";
    EXPECT_EQ(server->messageCount(QStringLiteral("alice")), 6);

    // Nothing for the DelBox: the tick's process run does not start.
    actions().timerTick();
    // The third run is the receive; with nothing in the DelBox afterwards no process run follows.
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 3 && !window->runs().isRunning(), 20000);
    // Handles any remaining posted events so a late process run would show up in the counts below.
    handlePostedEvents();
    EXPECT_EQ(started.count(), 3);
    EXPECT_FALSE(window->runs().isRunning());
}

// Two identities in one window: after "Change Identities" nothing of ann's mail is shown,
// and a row naming her account (as if left behind) reaches her server through no run.
TEST_F(MainWindowReceiveTest, ChangingIdentitiesLeavesThePreviousIdentitysMailAlone)
{
    addMessages(6);
    dm->addIdentity(QStringLiteral("bob"), QStringLiteral("b"));
    QTest::mouseClick(toolButton(actions().ReceiveIdentityMail), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    // 6 messages give 4 for the InBox and 2 black-listed for the DelBox, all on ann's one account.
    ASSERT_EQ(dm->cdsInBox.rowCount(), 4);
    ASSERT_EQ(dm->cdsDelBox.rowCount(), 2);
    // Account and message number of one of ann's DelBox rows, used below to fake rows that name
    // her account.
    const qint64 alicesAccount = dm->cdsDelBox.integer(0, QStringLiteral("idaccount"));
    const QVariant messageNumber = dm->cdsDelBox.value(0, QStringLiteral("messagenum"));
    EXPECT_EQ(window->inbox()->findChild<QTabBar *>()->count(), 2) << "All and Alice";

    // bob's password is accepted on the first try, so the form closes and he becomes the logged
    // identity.
    answerLogin(QStringLiteral("bob"), {QStringLiteral("b")}, false);
    actions().ChangeIdentities->trigger();
    ASSERT_EQ(actions().loggedUserName(), QStringLiteral("bob"));
    EXPECT_EQ(dm->cdsInBox.rowCount(), 0);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 0);
    EXPECT_EQ(modeText(TSorvexWindow::IncomingMail), QStringLiteral("Incoming mail"));
    EXPECT_EQ(modeText(TSorvexWindow::DeletedMail), QStringLiteral("Deleted mail"));
    // Only the "All" tab is left, since bob has no accounts.
    EXPECT_EQ(window->inbox()->findChild<QTabBar *>()->count(), 1) << "bob has no accounts";
    EXPECT_FALSE(actions().ProcessMail->isEnabled());

    // A process run over a row on ann's account deletes nothing and keeps the row.
    dm->cdsDelBox.append({{QStringLiteral("idaccount"), alicesAccount},
                          {QStringLiteral("messagenum"), messageNumber},
                          {QStringLiteral("idaction"), 1}});
    QTest::mouseClick(toolButton(actions().ProcessMail), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    EXPECT_EQ(server->messageCount(QStringLiteral("alice")), 6);
    EXPECT_EQ(dm->cdsDelBox.rowCount(), 1);

    // Neither her message's body nor her account's test is had with her stored password.
    dialogs.clear();
    // A fake InBox row on ann's account, for a body retrieval that must be refused.
    const int row = dm->cdsInBox.append({{QStringLiteral("idaccount"), alicesAccount},
                                         {QStringLiteral("messagenum"), messageNumber}});
    window->runs().retrieveBody(desktop::Box::InBox, dm->cdsInBox.id(row));
    window->runs().testAccount(alicesAccount, window.get());
    // Both refusals are message boxes, recorded once posted events have been handled, and neither
    // starts a run.
    handlePostedEvents();
    EXPECT_FALSE(window->runs().isRunning());
    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("The message could not be retrieved: the message is on an account of another identity"));
    EXPECT_EQ(shown[1].text, QStringLiteral("The run could not be started: the account belongs to another identity"));
    // The header stays empty because nothing was retrieved for the row.
    EXPECT_TRUE(dm->cdsInBox.text(row, QStringLiteral("header")).isEmpty());
}

// The accounts a run could not read stay named in the status panel and marked on their tabs
// after the status window has closed, until the next run reads them all.
TEST_F(MainWindowReceiveTest, FailedAccountsStayShownUntilTheNextRun)
{
    // Adds an account on the same login and host with the given description, port and stored
    // password, returning its id.
    const auto addAccount = [this](const char *description, int port, const char *password) {
        return dm->postAccount(desktop::TDM::NewRow,
                               {{QStringLiteral("description"), QString::fromLatin1(description)},
                                {QStringLiteral("host"), server->host()},
                                {QStringLiteral("port"), port},
                                {QStringLiteral("login"), QStringLiteral("alice")},
                                {QStringLiteral("email"), QStringLiteral("alice@example.org")}},
                               QString::fromLatin1(password));
    };
    // Same server and login with a wrong password, so this account fails to log in.
    const qint64 wrongPw = addAccount("WrongPw", server->pop3Port(), "guess");
    // A port obtained from freeLoopbackPort, on which this account is expected to fail.
    const qint64 down = addAccount("Down", testsupport::freeLoopbackPort(), "pw");
    addMessages(2);
    const auto receive = [this] {
        QTest::mouseClick(toolButton(actions().ReceiveIdentityMail), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    };
    auto *tabs = child<QTabBar>(window->inbox(), "tcAccounts");
    // Index of the tab with that caption, or -1 when no tab has it.
    const auto tabOf = [tabs](const QString &caption) {
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (tabs->tabText(tab) == caption)
                return tab;
        return -1;
    };

    receive();
    EXPECT_FALSE(window->runs().statusWindow()->isVisible()) << "the status window still closes";
    EXPECT_TRUE(window->statusPanel()->isVisible());
    // Alice succeeds while WrongPw and Down fail, which the line reports as 2 of 3 with the failed
    // descriptions in order.
    EXPECT_EQ(window->receiveOutcome()->text(), QStringLiteral("2 of 3 accounts failed: WrongPw, Down"));
    EXPECT_TRUE(child<QPushButton>(window.get(), "btnView")->isVisible());
    EXPECT_FALSE(child<QPushButton>(window.get(), "btnStop")->isVisible());
    // Four tabs: All plus one for each of the three accounts; the failed ones get an icon and a
    // tool tip, Alice none.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_TRUE(tabs->tabIcon(tabOf(QStringLiteral("Alice"))).isNull());
    for (const char *failed : {"WrongPw", "Down"}) {
        const int tab = tabOf(QString::fromLatin1(failed));
        EXPECT_FALSE(tabs->tabIcon(tab).isNull()) << failed;
        EXPECT_FALSE(tabs->tabToolTip(tab).isEmpty()) << failed;
    }
    // Only the good account's two messages were received.
    EXPECT_EQ(dm->cdsInBox.rowCount() + dm->cdsDelBox.rowCount(), 2);

    // "View" opens the log of the run that failed
    click(window.get(), "btnView");
    EXPECT_TRUE(window->runs().statusWindow()->isVisible());
    // A second click on View follows the check that the first one showed the log.
    click(window.get(), "btnView");

    // a body retrieval is no receive run: the line stays
    window->runs().retrieveBody(desktop::Box::InBox, dm->cdsInBox.id(0));
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    EXPECT_TRUE(window->receiveOutcome()->isVisible());

    // An empty field map with a new password changes only the stored password of WrongPw.
    dm->postAccount(wrongPw, {}, QStringLiteral("pw"));
    dm->removeAccount(down);
    receive();
    EXPECT_FALSE(window->statusPanel()->isVisible());
    // Three tabs remain, All plus two accounts, and after a run that read them all none carries a
    // failure icon.
    ASSERT_EQ(tabs->count(), 3);
    for (int tab = 0; tab < tabs->count(); ++tab)
        EXPECT_TRUE(tabs->tabIcon(tab).isNull()) << tabs->tabText(tab).toStdString();
}

// Another identity logging in does not inherit the line about the last identity's accounts.
TEST_F(MainWindowReceiveTest, FailedAccountsAreForgottenForAnotherIdentity)
{
    // Adds a second account for ann on a free loopback port, so the receive reports one of two
    // accounts failed.
    dm->postAccount(desktop::TDM::NewRow,
                    {{QStringLiteral("description"), QStringLiteral("Down")},
                     {QStringLiteral("host"), server->host()},
                     {QStringLiteral("port"), testsupport::freeLoopbackPort()},
                     {QStringLiteral("login"), QStringLiteral("alice")},
                     {QStringLiteral("email"), QStringLiteral("alice@example.org")}},
                    QStringLiteral("pw"));
    dm->addIdentity(QStringLiteral("bob"), QStringLiteral("b"));
    QTest::mouseClick(toolButton(actions().ReceiveIdentityMail), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 20000);
    ASSERT_EQ(window->receiveOutcome()->text(), QStringLiteral("1 of 2 accounts failed: Down"));
    ASSERT_TRUE(window->statusPanel()->isVisible());

    answerLogin(QStringLiteral("bob"), {QStringLiteral("b")}, false);
    actions().ChangeIdentities->trigger();
    ASSERT_EQ(actions().loggedUserName(), QStringLiteral("bob"));
    // Logging in as bob hides the panel that held the line about ann's failed account.
    EXPECT_FALSE(window->statusPanel()->isVisible());
}

TEST_F(MainWindowReceiveTest, StopEndsTheRunEarlyWithDone)
{
    // Enough messages that the run is still going when Stop is pressed.
    addMessages(1500);
    // "Stop" pressed as the progress bar shows the first message
    QElapsedTimer stopping;
    // Presses Stop when the progress value reaches 1, about when the first message shows, and
    // starts timing how long the run takes to end from there.
    QObject::connect(&window->runs(), &desktop::RunController::progressValue, window.get(), [&](int value) {
        if (value != 1)
            return;
        click(window.get(), "btnStop");
        stopping.start();
    });
    QTest::mouseClick(toolButton(actions().ReceiveIdentityMail), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->runs().isRunning(), 5000);
    // The run must end within 3 seconds of Stop, before all 1500 messages reach the boxes.
    EXPECT_LT(stopping.elapsed(), 3000);
    EXPECT_LT(dm->cdsInBox.rowCount() + dm->cdsDelBox.rowCount(), 1500);
    // A stopped run ends its log with "Done" like a finished one, hides the panel and enables
    // receiving again.
    EXPECT_EQ(lastLogEntry(), QStringLiteral("Done"));
    EXPECT_FALSE(window->statusPanel()->isVisible());
    EXPECT_TRUE(actions().ReceiveIdentityMail->isEnabled());
}

} // namespace

} // namespace desktopuitest
