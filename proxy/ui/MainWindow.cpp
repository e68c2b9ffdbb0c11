/*
 * The proxy's main window. The constructor builds the MDI area, the actions, the menus, the tray
 * icon and the one reused options dialog, then connects the translator. changeEvent sends a
 * minimized window to the tray through goToTray, and restoreFromTray reverses it. showEvent closes
 * the child windows whenever the window is shown by the program rather than by the window system.
 * The log window is tracked through the QPointer m_logFrame. The account commands run modal
 * dialogs on m_runtime.data().
 */
#include "proxy/ui/MainWindow.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/HelpPages.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/AccountForm.h"
#include "proxy/ui/AccountsListForm.h"
#include "proxy/ui/HelpPages.h"
#include "proxy/ui/LogWindow.h"
#include "proxy/ui/OptionsForm.h"
#include "proxy/ui/ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>

namespace proxy {

TfrmMain::TfrmMain(ProxyRuntime &runtime, const QString &dataFolder, QWidget *parent)
    : QMainWindow(parent), m_runtime(runtime), m_dataFolder(dataFolder),
      m_translator(new i18n::TTranslator(dataFolder, this)), m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Postwick - Sorvex"));
    setWindowIcon(programIcon());
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    createActions();
    createMenus();
    createTrayIcon();
    // The options dialog is created once and kept; showOptions reloads its settings before each
    // run.
    m_options = new TfrmOptions(runtime, dataFolder, this);
    resize(820, 580);
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TfrmMain::retranslate);
    m_translator->formLoaded();
}

TfrmMain::~TfrmMain() = default;

// Each action is parented to the window, which deletes it, and is named so it can be found by
// object name.
QAction *TfrmMain::createAction(const char *name, const QString &text)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    return action;
}

void TfrmMain::createActions()
{
    m_exit = createAction("actExit", QStringLiteral("E&xit"));
    // Both exit actions only close the window; closeEvent is what ends the program.
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
    m_optionsAction = createAction("actOptions", QStringLiteral("Options"));
    connect(m_optionsAction, &QAction::triggered, this, &TfrmMain::showOptions);
    m_logs = createAction("actLogs", QStringLiteral("Logs"));
    connect(m_logs, &QAction::triggered, this, &TfrmMain::showLogs);
    m_newAccount = createAction("actNewAccount", QStringLiteral("New account..."));
    // Alt+N opens a new account and Alt+E edits one, as set on the actions below.
    m_newAccount->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    connect(m_newAccount, &QAction::triggered, this, &TfrmMain::newAccount);
    m_editAccount = createAction("actEditAccount", QStringLiteral("Edit account..."));
    m_editAccount->setShortcut(QKeySequence(Qt::ALT | Qt::Key_E));
    connect(m_editAccount, &QAction::triggered, this, &TfrmMain::editAccount);
    m_contents = createAction("actContents", QStringLiteral("Contents"));
    connect(m_contents, &QAction::triggered, this, &TfrmMain::showHelp);
    m_restore = createAction("actRestore", QStringLiteral("Restore"));
    connect(m_restore, &QAction::triggered, this, &TfrmMain::restoreFromTray);
    m_trayExit = createAction("actTrayExit", QStringLiteral("E&xit"));
    connect(m_trayExit, &QAction::triggered, this, &QWidget::close);
}

void TfrmMain::createMenus()
{
    // Builds one named menu from a list of actions; the menus appear in call order: File, Edit,
    // View, Accounts, "?".
    const auto addMenu = [this](const char *name, const QString &title, const QList<QAction *> &actions) {
        QMenu *menu = menuBar()->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        menu->addActions(actions);
    };
    addMenu("mnuFile", QStringLiteral("File"), {m_exit});
    addMenu("mnuEdit", QStringLiteral("Edit"), {m_optionsAction});
    addMenu("mnuView", QStringLiteral("View"), {m_logs});
    addMenu("mnuAccounts", QStringLiteral("Accounts"), {m_newAccount, m_editAccount});
    addMenu("mnuHelp", QStringLiteral("?"), {m_contents});
}

void TfrmMain::createTrayIcon()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTray"));
    menu->addAction(m_restore);
    menu->addSeparator();
    menu->addAction(m_trayExit);
    // Restore is the tray menu's default entry.
    menu->setDefaultAction(m_restore);
    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // desktops differ in what a click sends: a double click, or a single "trigger"
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            restoreFromTray();
    });
}

void TfrmMain::retranslate()
{
    // The tip takes at most TrayTipMaxChars of the caption; a 70-character caption shows its first
    // 63.
    m_tray->setToolTip(windowTitle().left(TrayTipMaxChars));
}

void TfrmMain::startUp(bool startInTray)
{
    // There are three cases: a normal start shows the window, a tray start with a tray hides it
    // behind the icon, and a tray start without a tray minimizes it.
    if (!startInTray)
        show();
    else if (m_trayAvailable)
        goToTray();
    else
        showMinimized();
}

void TfrmMain::goToTray()
{
    // The tip is refreshed before the icon shows, since the caption may have been translated in
    // the meantime.
    m_tray->setToolTip(windowTitle().left(TrayTipMaxChars));
    m_tray->show();
    // Hidden rather than minimized, so only the tray icon remains.
    hide();
}

void TfrmMain::restoreFromTray()
{
    m_tray->hide();
    // showNormal clears the minimized state; raise and activateWindow bring the window to the
    // front and give it focus.
    showNormal();
    raise();
    activateWindow();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only a minimize with a tray present goes to the tray; without a tray the window stays an
    // ordinary minimized window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayAvailable) {
        // hiding from inside the state change confuses some window managers; do it next
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                goToTray();
        });
    }
}

// Shown again (at start, or out of the notification area): the child windows close. A
// window coming back from an ordinary minimize was never hidden and keeps them.
void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // show() and showNormal() from this class send a non-spontaneous event, while the window
    // system restoring a minimized window sends a spontaneous one.
    if (!event->spontaneous())
        m_mdi->closeAllSubWindows();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Children close first, and the tray icon is hidden so it does not stay behind. quit() then
    // ends the event loop even if other windows are open.
    m_mdi->closeAllSubWindows();
    m_tray->hide();
    event->accept();
    QCoreApplication::quit();
}

// A closed frame is gone from the area at once but deleted only later.
TfrmLog *TfrmMain::logWindow() const
{
    // The QPointer becomes null once the frame is deleted. The list check catches a frame that is
    // closed but still waiting for deletion.
    if (!m_logFrame || !m_mdi->subWindowList().contains(m_logFrame))
        return nullptr;
    // qobject_cast returns null if the frame holds something other than a TfrmLog.
    return qobject_cast<TfrmLog *>(m_logFrame->widget());
}

void TfrmMain::showOptions()
{
    m_options->loadSettings();
    m_options->exec();
}

void TfrmMain::showLogs()
{
    // At most one log window exists at a time; a second "Logs" does nothing.
    if (logWindow())
        return;
    // the frame goes into the area first, so the log window's translation keys are those
    // of a child of the main window from its first translation on
    m_logFrame = new QMdiSubWindow;
    // Closing the frame deletes it and the TfrmLog inside, with its timer and tail.
    m_logFrame->setAttribute(Qt::WA_DeleteOnClose);
    m_mdi->addSubWindow(m_logFrame);
    auto *log = new TfrmLog(m_dataFolder, m_logFrame);
    m_logFrame->setWidget(log);
    // The frame's title is copied once here; later language changes reach it through
    // TfrmLog::retranslate.
    m_logFrame->setWindowTitle(log->windowTitle());
    // The frame takes nine tenths of the area, e.g. an 800x500 viewport gives 720x450.
    m_logFrame->resize(m_mdi->viewport()->size() * 9 / 10);
    m_logFrame->show();
}

void TfrmMain::newAccount()
{
    openAccountEditor(std::nullopt);
}

void TfrmMain::editAccount()
{
    // The list dialog is modal and lives only for this call; only an accepted dialog leads on.
    TAccountsListForm list(m_runtime.data(), this);
    if (list.exec() != QDialog::Accepted)
        return;
    // Edit opens the chosen mailbox and New opens an editor without one; any other choice does
    // nothing.
    if (list.choice() == TAccountsListForm::Choice::Edit)
        openAccountEditor(list.chosenMailBox());
    else if (list.choice() == TAccountsListForm::Choice::New)
        openAccountEditor(std::nullopt);
}

void TfrmMain::openAccountEditor(const std::optional<QString> &mailBox)
{
    // The editor runs modally; mailBox is empty on the new-account paths.
    TAccountForm editor(m_runtime.data(), mailBox, this);
    editor.exec();
}

void TfrmMain::showHelp()
{
    // A translation may name another help folder; HelpFolderName is the default.
    const QString helpFile = m_translator->Translate(QStringLiteral("frmMain.HelpFileName"),
                                                     QString::fromLatin1(HelpFolderName));
    // The result is dataFolder/<help folder>/Bedienungsanleitung.html.
    const QString topic = QDir(QDir(m_dataFolder).filePath(helpFile)).filePath(QString::fromLatin1(HelpTopic));
    switch (ui::openHelpPage(topic)) {
    case ui::HelpOpening::Opened:
        return;
    case ui::HelpOpening::Missing:
        // This message is fixed in two languages and is not translated.
        ui::dialogs().message(this, ProgramTitle,
                              QStringLiteral("Hilfedatei nicht gefunden / Helpfile not found\r\n")
                                  + QDir::toNativeSeparators(topic),
                              ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    case ui::HelpOpening::NoBrowser:
        // The message gives the page's native path so the user can open it by hand.
        ui::dialogs().message(
            this, ProgramTitle,
            m_translator->Translate(QStringLiteral("frmMain.HelpNotOpened"),
                                    QStringLiteral("No web browser could be started to show the help. It is here:"))
                + QStringLiteral("\n") + QDir::toNativeSeparators(topic),
            ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    }
}

} // namespace proxy
