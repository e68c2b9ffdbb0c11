/*
 * Tests the main window over a ProxyRuntime that is never started. It covers the caption and
 * menus, start-up and minimizing with and without a notification area, the tray icon and its menu,
 * the single log window inside the MDI area, and the help action. setTrayAvailable forces the tray
 * case instead of asking the desktop. A RecordingUrlOpener, put in place through UrlOpenerOverride
 * for the fixture's lifetime, records what help asks to open. Help tests install the help pages
 * into the data folder and expect the topic under PW_Hilfe.
 */
#include "UiTestSupport.h"

#include "proxy/ProxyRuntime.h"
#include "proxy/ui/HelpPages.h"
#include "proxy/ui/LogWindow.h"
#include "proxy/ui/MainWindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>

namespace proxy::uitest {

namespace {

// The main window over a runtime that is not started: the window's own behaviour needs
// neither the server nor the collector.
class MainWindowTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        runtime = std::make_unique<ProxyRuntime>(dataFolder());
        window = std::make_unique<TfrmMain>(*runtime, dataFolder());
    }

    void TearDown() override
    {
        // The window goes before the runtime it was built on.
        window.reset();
        runtime.reset();
        DataFolderFixture::TearDown();
    }

    // Log windows open as subwindows of the main window's MDI area, so their count is the size of
    // its subwindow list.
    int openLogWindows() const { return int(window->findChild<QMdiArea *>()->subWindowList().size()); }

    std::unique_ptr<ProxyRuntime> runtime;
    std::unique_ptr<TfrmMain> window;
    ui::RecordingUrlOpener opener;
    // Declared after opener, so it is built after it and destroyed before it; while it lives, URLs
    // go to opener.
    ui::UrlOpenerOverride openerOverride{opener};
};

TEST_F(MainWindowTest, CarriesTheProgramsCaptionAndMenus)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Postwick - Sorvex"));
    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus.append(menu->text());
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Accounts", "?"}));
    const struct {
        const char *action;
        const char *text;
        // An empty key sequence means the action has no shortcut.
        QKeySequence shortcut;
    } items[] = {{"actExit", "E&xit", {}},
                 {"actOptions", "Options", {}},
                 {"actLogs", "Logs", {}},
                 {"actNewAccount", "New account...", QKeySequence(QStringLiteral("Alt+N"))},
                 {"actEditAccount", "Edit account...", QKeySequence(QStringLiteral("Alt+E"))},
                 {"actContents", "Contents", {}}};
    for (const auto &item : items) {
        auto *action = child<QAction>(window.get(), item.action);
        EXPECT_EQ(action->text(), QLatin1String(item.text)) << item.action;
        EXPECT_EQ(action->shortcut(), item.shortcut) << item.action;
    }
}

struct StartCase {
    const char *name;
    bool trayAvailable;
    bool startInTray;
    bool windowVisible;
    bool minimized;
    bool iconVisible;
};

class MainWindowStartTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(MainWindowStartTest, StartsShownInTheTrayOrMinimized)
{
    const StartCase &c = GetParam();
    window->setTrayAvailable(c.trayAvailable);
    // processEvents lets the show or minimize started by startUp take effect before the state is
    // read.
    window->startUp(c.startInTray);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->isVisible(), c.windowVisible);
    EXPECT_EQ(window->isMinimized(), c.minimized);
    EXPECT_EQ(window->trayIcon()->isVisible(), c.iconVisible);
}

// Each case maps {trayAvailable, startInTray} to {visible, minimized, iconVisible}. Asking for the
// tray without a notification area gives a visible, minimized window and no icon.
INSTANTIATE_TEST_SUITE_P(
    Starts, MainWindowStartTest,
    ::testing::Values(StartCase{"Plain", true, false, true, false, false},
                      StartCase{"TrayWithNotificationArea", true, true, false, false, true},
                      StartCase{"TrayWithoutNotificationArea", false, true, true, true, false}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, MinimizeGoesToTheTrayAndRestoreClosesTheLogWindow)
{
    window->setTrayAvailable(true);
    window->startUp(false);
    window->showLogs();
    ASSERT_EQ(openLogWindows(), 1);

    window->showMinimized();
    // With a tray, the hide after minimizing happens later, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 2000));
    EXPECT_TRUE(window->trayIcon()->isVisible());
    EXPECT_EQ(window->trayIcon()->toolTip(), QStringLiteral("Postwick - Sorvex"));

    // A double click restores the window and hides the icon. The log window closes afterwards, so
    // that is waited for rather than checked at once.
    Q_EMIT window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(window->trayIcon()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return openLogWindows() == 0; }, 2000));
}

TEST_F(MainWindowTest, WithoutANotificationAreaMinimizeIsOrdinary)
{
    window->setTrayAvailable(false);
    window->startUp(false);
    window->showLogs();
    window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isMinimized(); }, 2000));
    // Posted events get to run before the checks, so a delayed hide or close would not be missed.
    ASSERT_TRUE(handlePostedEvents());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->trayIcon()->isVisible());
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isMinimized(); }, 2000));
    ASSERT_TRUE(handlePostedEvents());
    // Unlike the tray restore, an ordinary restore must leave the log window open.
    EXPECT_EQ(openLogWindows(), 1) << "an ordinary restore closed the log window";
}

TEST_F(MainWindowTest, TrayMenuOffersRestoreAsDefaultThenExit)
{
    QMenu *menu = window->trayIcon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"Restore", "-", "E&xit"}));
    // Restore, the first entry, must be the menu's default action.
    EXPECT_EQ(menu->defaultAction(), menu->actions().first());
}

TEST_F(MainWindowTest, TrayTipIsTheCaptionCutTo63Characters)
{
    window->setTrayAvailable(true);
    // A 70-character caption cut to 63 gives a tip of 63 x's.
    window->setWindowTitle(QString(70, u'x'));
    // Called without startUp: the tip comes from the caption as it is when the window goes to the
    // tray.
    window->goToTray();
    EXPECT_EQ(window->trayIcon()->toolTip(), QString(63, u'x'));
}

TEST_F(MainWindowTest, LogsOpensOneLogWindowInsideTheMainWindow)
{
    window->startUp(false);
    // Triggering Logs twice must not open a second subwindow.
    child<QAction>(window.get(), "actLogs")->trigger();
    child<QAction>(window.get(), "actLogs")->trigger();
    ASSERT_EQ(openLogWindows(), 1);
    TfrmLog *log = window->logWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(window->isAncestorOf(log));
    EXPECT_EQ(window->findChild<QMdiArea *>()->subWindowList().first()->windowTitle(), QStringLiteral("Log"));

    // The subwindow closes later, so the count is waited for; after that logWindow is null and
    // Logs opens a new one.
    window->findChild<QMdiArea *>()->subWindowList().first()->close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return openLogWindows() == 0; }, 2000));
    EXPECT_EQ(window->logWindow(), nullptr);
    child<QAction>(window.get(), "actLogs")->trigger();
    EXPECT_EQ(openLogWindows(), 1);
}

TEST_F(MainWindowTest, HelpOpensTheInstalledTopicInTheBrowser)
{
    installHelpPages(dataFolder());
    child<QAction>(window.get(), "actContents")->trigger();
    // Successful help shows no message box at all.
    EXPECT_TRUE(dialogs.shown().isEmpty());
    ASSERT_EQ(opener.opened.size(), 1);
    // The opener got a local file URL, and its path must be the installed topic page.
    const QString topic = opener.opened.first().toLocalFile();
    EXPECT_EQ(topic, path(QStringLiteral("PW_Hilfe/Bedienungsanleitung.html")));
    EXPECT_TRUE(readFile(topic).contains("<h1>Postwick</h1>"));
}

TEST_F(MainWindowTest, MissingHelpNamesTheFileItLookedFor)
{
    child<QAction>(window.get(), "actContents")->trigger();
    EXPECT_TRUE(opener.opened.isEmpty());
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    // Without installed help, the message is the fixed line, a CRLF, then the native path of the
    // topic it looked for.
    EXPECT_EQ(dialogs.shownMessages().first().text,
              QStringLiteral("Hilfedatei nicht gefunden / Helpfile not found\r\n")
                  + QDir::toNativeSeparators(path(QStringLiteral("PW_Hilfe/Bedienungsanleitung.html"))));
}

TEST_F(MainWindowTest, HelpWithoutABrowserSaysWhereTheHelpIs)
{
    installHelpPages(dataFolder());
    // The opener reports failure, so the window must fall back to a message that ends with the
    // topic's path.
    opener.succeeds = false;
    child<QAction>(window.get(), "actContents")->trigger();
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_TRUE(dialogs.shownMessages().first().text.endsWith(
        QDir::toNativeSeparators(path(QStringLiteral("PW_Hilfe/Bedienungsanleitung.html")))));
}

TEST_F(MainWindowTest, InstallingHelpReplacesChangedPagesOnly)
{
    installHelpPages(dataFolder());
    const QString topic = path(QStringLiteral("PW_Hilfe/Bedienungsanleitung.html"));
    const QByteArray shipped = readFile(topic);
    // Changes a shipped page and adds a file that is not shipped; reinstalling must restore the
    // first and leave the second alone.
    writeFile(topic, "an old page");
    writeFile(path(QStringLiteral("PW_Hilfe/notes.txt")), "the user's own file");
    installHelpPages(dataFolder());
    EXPECT_EQ(readFile(topic), shipped);
    EXPECT_EQ(readFile(path(QStringLiteral("PW_Hilfe/notes.txt"))), QByteArray("the user's own file"));
}

} // namespace

} // namespace proxy::uitest
