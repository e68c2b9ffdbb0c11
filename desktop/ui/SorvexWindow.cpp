/*
 * Builds the main window and wires the program's parts together. The constructor makes the run
 * controller, the actions, the four views and the settings dialog, then the tool bar, mode list,
 * work area, status panel, menus and tray icon. The mode index is shared by the mode list's rows,
 * the work area's pages, the icon table and m_counts, so each of them is built in Mode order. The
 * run controller's signals drive the status panel: a run start shows the progress bar and Stop,
 * and a run end either hides the panel or leaves the line naming failed accounts with View. A
 * language change rebuilds the mode captions with their counts and the outcome line, and
 * minimising hides the window behind the tray icon when a tray exists.
 */
#include "desktop/ui/SorvexWindow.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/BlackListFrame.h"
#include "desktop/ui/DelboxFrame.h"
#include "desktop/ui/FriendsFrame.h"
#include "desktop/ui/HelpTopics.h"
#include "desktop/ui/InboxFrame.h"
#include "desktop/ui/Pictures.h"
#include "desktop/ui/ProgramTitle.h"
#include "desktop/ui/RetrievalStatusForm.h"
#include "desktop/ui/RunController.h"
#include "desktop/ui/SettingsForm.h"
#include "desktop/ui/SplashScreen.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace desktop {

namespace {

// The mode list's minimum width and its first share of the splitter; its maximum width is twice
// this.
constexpr int ModeListWidth = 105;
constexpr int ModeIconSize = 32;
// The status panel's fixed height, which holds the 20-pixel buttons with a 5-pixel margin above
// and below.
constexpr int StatusPanelHeight = 30;
// a mode item: the icon above a caption of up to two lines
constexpr QSize ModeItemSize(ModeListWidth - 6, 72);
// the first size: the views' buttons and columns fit
constexpr QSize FirstWindowSize(900, 600);
constexpr QSize MinimumWindowSize(640, 480);
constexpr QSize ToolButtonSize(105, 30);
constexpr QSize PanelButtonSize(40, 20);

// A plain page for a mode whose view the program does not have yet.
QWidget *placeholderPage(const char *name, const QString &text)
{
    auto *page = new QLabel(text);
    page->setObjectName(QLatin1String(name));
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    page->setEnabled(false);
    return page;
}

} // namespace

// Drops everything from the first "(" on, then appends the count in parentheses when it is
// positive. For example, "Incoming mail(3)" with 5 rows gives "Incoming mail(5)", and with 0 rows
// "Incoming mail".
QString modeCaption(const QString &caption, int rows)
{
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    const QString base = open < 0 ? caption : caption.left(open);
    return rows > 0 ? QStringLiteral("%1(%2)").arg(base).arg(rows) : base;
}

TSorvexWindow::TSorvexWindow(TDM &dm, i18n::TTranslator &dmTranslator, QWidget *parent,
                             const os::MailClientSources &mailClients)
    : QMainWindow(parent), m_dm(dm), m_translator(new i18n::TTranslator(dm.dataDir(), this)),
      m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    setObjectName(QStringLiteral("SorvexWindow"));
    setWindowTitle(ProgramTitle);
    setWindowIcon(picture(Picture::Program));
    setMinimumSize(MinimumWindowSize);
    resize(FirstWindowSize);

    // Made first because the actions, the views' idle tests and the settings dialog all take it.
    m_runs = new RunController(dm, &dmTranslator, this, this, mailClients);
    m_actions = new DataModuleActions(dm, dmTranslator, *m_runs, this, this);
    // The idle tests read m_runs each time they are called, not when the frame is built.
    m_inbox = new TInboxFrame(dm, {m_actions->AddToFilter, m_actions->RetrieveBody, m_actions->Complain,
                                   [this] { return m_runs->isIdle(); }});
    m_delbox = new TDelboxFrame(dm, {m_actions->DelRetrieveBody, m_actions->DelBoxComplain,
                                     [this] { return m_runs->isIdle(); }});
    // The actions get the views only after they exist; the settings dialog comes last, as it takes
    // the actions and the run controller.
    m_actions->setViews(m_inbox, m_delbox);
    m_friends = new TFriendsFrame(dm, {m_actions->AddFriends, m_actions->FriendsRemove, [this] { return m_runs->isIdle(); }});
    m_blackList =
        new TBlackListFrame(dm, {m_actions->AddBlackList, m_actions->BlackListRemove, [this] { return m_runs->isIdle(); }});
    m_actions->setListViews(m_friends, m_blackList);
    m_settings = new TSettingsForm(dm, *m_actions, *m_runs, this);
    m_actions->setSettingsDialog(m_settings);

    createToolBar();
    createModeList();
    m_work = new QStackedWidget;
    m_work->setObjectName(QStringLiteral("WorkArea"));
    // Pages are added in Mode order, so a page's index equals its Mode value, which showMode and
    // workArea rely on.
    m_work->addWidget(m_inbox);
    m_work->addWidget(m_delbox);
    m_work->addWidget(placeholderPage("FilterPlaceholder", QStringLiteral("The filters are edited with sorvex-filter for now.")));
    m_work->addWidget(m_friends);
    m_work->addWidget(m_blackList);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setHandleWidth(3);
    splitter->setOpaqueResize(true);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_modes);
    splitter->addWidget(m_work);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The splitter starts at 105 pixels for the mode list and 795 pixels for the work area.
    splitter->setSizes({ModeListWidth, FirstWindowSize.width() - ModeListWidth});

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter, 1);
    layout->addWidget(createStatusPanel());
    setCentralWidget(central);

    createMenus();
    createTrayIcon();

    connect(m_inbox, &TInboxFrame::rowCountChanged, this, [this](int rows) { setModeCount(IncomingMail, rows); });
    connect(m_delbox, &TDelboxFrame::rowCountChanged, this, [this](int rows) { setModeCount(DeletedMail, rows); });
    // Emptied boxes drop the views' selections.
    connect(m_runs, &RunController::boxesEmptied, this, [this] {
        m_inbox->resetSelection();
        m_delbox->resetSelection();
    });
    connect(m_runs, &RunController::runStarted, this, &TSorvexWindow::showRunStarted);
    connect(m_runs, &RunController::progressRange, this, [this](int maximum) { m_progress->setMaximum(maximum); });
    connect(m_runs, &RunController::progressValue, m_progress, &QProgressBar::setValue);
    connect(m_runs, &RunController::runEnded, this, &TSorvexWindow::showRunEnded);
    // A forgotten outcome re-reads the now empty text, which hides the panel.
    connect(m_runs, &RunController::lastReceiveForgotten, this, &TSorvexWindow::showRunEnded);
    // Quitting from the actions goes through closeEvent, like Exit in the File menu.
    connect(m_actions, &DataModuleActions::quitRequested, this, &QWidget::close);

    // Selects both the list row and the page before the first showing.
    showMode(IncomingMail);
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TSorvexWindow::retranslate);
    m_translator->formLoaded();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The first size shrinks to the available area and never goes below the minimum: an
        // available area of 600 by 400 gives 600 by 400, then 640 by 480.
        resize(FirstWindowSize.boundedTo(available.size()).expandedTo(MinimumWindowSize));
        // Centres the window on the available area of the primary screen.
        move(available.center() - rect().center());
    }
}

TSorvexWindow::~TSorvexWindow() = default;

QWidget *TSorvexWindow::workArea(Mode mode) const
{
    // The index works only because pages were added in Mode order.
    return m_work->widget(mode);
}

QAction *TSorvexWindow::makeAction(const char *name, const QString &text, const QString &hint)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        // "short|long": the tip, then the longer line
        const qsizetype bar = hint.indexOf(QLatin1Char('|'));
        action->setToolTip(bar < 0 ? hint : hint.left(bar));
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    }
    return action;
}

void TSorvexWindow::createToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Mail"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    // Hidden so the tool bar cannot be switched off from the context menu.
    bar->toggleViewAction()->setVisible(false);
    for (QAction *action : {m_actions->ReceiveIdentityMail, m_actions->ProcessMail, m_actions->RunMailClient,
                            m_actions->CustomizeActionBars}) {
        bar->addAction(action);
        // Only the tool buttons the bar creates for the actions get the raised look and the
        // minimum size.
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            button->setAutoRaise(true);
            button->setMinimumSize(ToolButtonSize);
        }
    }
}

void TSorvexWindow::createModeList()
{
    m_modes = new QListWidget;
    m_modes->setObjectName(QStringLiteral("lvModes"));
    m_modes->setViewMode(QListView::IconMode);
    m_modes->setFlow(QListView::TopToBottom);
    m_modes->setWrapping(false);
    m_modes->setMovement(QListView::Static);
    m_modes->setResizeMode(QListView::Adjust);
    m_modes->setIconSize(QSize(ModeIconSize, ModeIconSize));
    // With uniform sizes the grid size fixes every cell at 99 by 72.
    m_modes->setGridSize(ModeItemSize);
    m_modes->setUniformItemSizes(true);
    m_modes->setWordWrap(true);
    m_modes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_modes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_modes->setMinimumWidth(ModeListWidth);
    m_modes->setMaximumWidth(ModeListWidth * 2);
    m_modes->setSpacing(2);
    // Without mouse tracking the viewport gets MouseMove only while a button is held, so the
    // pointer in eventFilter would not follow the mouse.
    m_modes->setMouseTracking(true);
    m_modes->viewport()->installEventFilter(this);
    // Icons are listed in Mode order, one for each of the ModeCount modes.
    const Picture icons[ModeCount] = {Picture::ModeInBox, Picture::ModeDelBox, Picture::ModeFilters,
                                      Picture::ModeFriends, Picture::ModeBlackList};
    for (int mode = 0; mode < ModeCount; ++mode) {
        auto *item = new QListWidgetItem(picture(icons[mode]), modeName(Mode(mode)), m_modes);
        // every item as wide as the list, its icon and caption centred
        item->setSizeHint(ModeItemSize);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // A row of -1 means there is no current item and is ignored.
    connect(m_modes, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showMode(row);
    });
}

// A receive run shows its progress in the panel, in place of the last run's outcome; other
// runs leave the panel as it is.
void TSorvexWindow::showRunStarted()
{
    // If the controller reports idle when the run starts, the panel is left as it was.
    if (m_runs->isIdle())
        return;
    // The range resets to 0 to 100; progressRange sets the real maximum afterwards.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_outcome->hide();
    m_progress->show();
    m_stop->show();
    m_statusPanel->show();
}

// After a receive run in which accounts failed the panel stays with the line that names them
// and "View" (the status window with the log), until the next receive run.
void TSorvexWindow::showRunEnded()
{
    // Failed accounts leave only the outcome line and View; otherwise the whole panel hides.
    const bool failed = showReceiveOutcome();
    m_outcome->setVisible(failed);
    m_progress->setVisible(!failed);
    m_stop->setVisible(!failed);
    m_statusPanel->setVisible(failed);
}

// The line in the window's language; whether it names failed accounts.
bool TSorvexWindow::showReceiveOutcome()
{
    const QString outcome = m_runs->lastReceiveText();
    m_outcome->setText(outcome);
    m_outcome->setToolTip(outcome);
    // An empty text means no account failed in the last receive run.
    return !outcome.isEmpty();
}

QWidget *TSorvexWindow::createStatusPanel()
{
    m_statusPanel = new QFrame;
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    m_statusPanel->setFixedHeight(StatusPanelHeight);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_stop = new QPushButton(QStringLiteral("Stop"));
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_view = new QPushButton(QStringLiteral("View"));
    m_view->setObjectName(QStringLiteral("btnView"));
    m_outcome = new QLabel;
    m_outcome->setObjectName(QStringLiteral("lblReceiveOutcome"));
    // Plain text, so account names in the line are never taken as markup.
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->hide();
    for (QPushButton *button : {m_stop, m_view}) {
        button->setMinimumSize(PanelButtonSize);
        button->setFixedHeight(PanelButtonSize.height());
        // Pressing the buttons leaves keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
    }
    auto *layout = new QHBoxLayout(m_statusPanel);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    layout->addWidget(m_progress, 1);
    layout->addWidget(m_outcome, 1);
    layout->addWidget(m_stop);
    layout->addWidget(m_view);
    // Hidden until a run starts.
    m_statusPanel->hide();
    connect(m_stop, &QPushButton::clicked, m_runs, &RunController::stop);
    connect(m_view, &QPushButton::clicked, m_runs, &RunController::toggleStatusWindow);
    return m_statusPanel;
}

void TSorvexWindow::createMenus()
{
    const auto addMenu = [this](const char *name, const QString &title) {
        QMenu *menu = menuBar()->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    QMenu *file = addMenu("mnuFile", QStringLiteral("File"));
    // The filter module and the address book are not part of the program yet: their entries
    // are present and disabled.
    QAction *exportFilters = makeAction("FilterExport", QStringLiteral("Export filters"));
    QAction *importFilters = makeAction("FilterImport", QStringLiteral("Import filters"));
    QAction *addressBook = makeAction("AddressBook", QStringLiteral("Address Book"));
    for (QAction *later : {exportFilters, importFilters, addressBook})
        later->setEnabled(false);
    m_exit = makeAction("FileExit", QStringLiteral("E&xit"), QStringLiteral("Exit|Quits the application"));
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
    file->addActions({exportFilters, importFilters});
    file->addSeparator();
    file->addAction(addressBook);
    file->addSeparator();
    file->addAction(m_exit);

    QMenu *edit = addMenu("mnuEdit", QStringLiteral("Edit"));
    struct EditAction {
        const char *name;
        QString text;
        QKeySequence keys;
        QString hint;
        const char *operation;
    };
    const QList<EditAction> editActions = {
        {"EditCopy", QStringLiteral("&Copy"), QKeySequence::Copy,
         QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"), "copy"},
        {"EditCut", QStringLiteral("Cu&t"), QKeySequence::Cut,
         QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"), "cut"},
        {"EditDelete", QStringLiteral("&Delete"), QKeySequence::Delete, QStringLiteral("Delete|Erases the selection"),
         "delete"},
        {"EditPaste", QStringLiteral("&Paste"), QKeySequence::Paste, QStringLiteral("Paste|Inserts Clipboard contents"),
         "paste"},
        {"EditSelectAll", QStringLiteral("Select &All"), QKeySequence::SelectAll,
         QStringLiteral("Select All|Selects the entire document"), "selectAll"},
        {"EditUndo", QStringLiteral("&Undo"), QKeySequence::Undo, QStringLiteral("Undo|Reverts the last action"),
         "undo"},
    };
    // Each entry becomes an action whose tip and status line come from its hint, and which calls
    // editFocused by name.
    for (const EditAction &entry : editActions) {
        QAction *action = makeAction(entry.name, entry.text, entry.hint);
        action->setShortcut(entry.keys);
        // the keys stay with the text control that has the focus; the menu entries act on it
        action->setShortcutContext(Qt::WidgetShortcut);
        // The name points at a string literal, which lives for the whole program, so capturing the
        // pointer stays valid.
        const char *operation = entry.operation;
        connect(action, &QAction::triggered, this, [this, operation] { editFocused(operation); });
        edit->addAction(action);
    }

    QMenu *help = addMenu("mnuHelp", QStringLiteral("Help"));
    QAction *contents = makeAction("HelpContents", QStringLiteral("&Contents"), QStringLiteral("Help Contents"));
    connect(contents, &QAction::triggered, this, [this] {
        // Opens the manual in the window's language, using files from the data directory.
        showHelpTopic(*m_translator, m_dm.dataDir(), QString::fromLatin1(ManualTopic));
    });
    m_about = makeAction("HelpAbout", QStringLiteral("&About..."));
    connect(m_about, &QAction::triggered, this, [this] { TSplashScreen::showAbout(m_dm.dataDir(), this); });
    help->addAction(contents);
    help->addSeparator();
    help->addAction(m_about);
}

void TSorvexWindow::editFocused(const char *operation)
{
    // With no focused widget there is nothing to edit.
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    // Delete is handled by hand because, of the three controls, none has a delete slot to call by
    // name; text controls that are read-only are skipped.
    if (qstrcmp(operation, "delete") == 0) {
        if (auto *line = qobject_cast<QLineEdit *>(focused))
            line->del();
        else if (auto *text = qobject_cast<QTextEdit *>(focused); text && !text->isReadOnly())
            text->textCursor().removeSelectedText();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(focused); plain && !plain->isReadOnly())
            plain->textCursor().removeSelectedText();
        return;
    }
    // copy, cut, paste, selectAll and undo are slots of all three text controls; any other widget,
    // such as a grid, gets nothing.
    if (qobject_cast<QLineEdit *>(focused) || qobject_cast<QTextEdit *>(focused) ||
        qobject_cast<QPlainTextEdit *>(focused))
        QMetaObject::invokeMethod(focused, operation);
}

void TSorvexWindow::createTrayIcon()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTray"));
    menu->addActions({m_actions->ReceiveIdentityMail, m_actions->ProcessMail, m_actions->RunMailClient});
    menu->addSeparator();
    menu->addAction(m_actions->CustomizeActionBars);
    menu->addSeparator();
    QAction *about = makeAction("TrayAbout", QStringLiteral("About..."));
    // Opens with no parent window, because the main window may be hidden in the tray.
    connect(about, &QAction::triggered, this, [this] { TSplashScreen::showAbout(m_dm.dataDir(), nullptr); });
    menu->addAction(about);
    menu->addSeparator();
    m_trayExit = makeAction("TrayExit", QStringLiteral("E&xit"));
    // the program ends at once, without the closing of the main window
    connect(m_trayExit, &QAction::triggered, this, [this] {
        // Stops the running work before the event loop ends.
        m_runs->stop();
        QCoreApplication::quit();
    });
    menu->addAction(m_trayExit);
    m_tray = new QSystemTrayIcon(picture(Picture::Program), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // desktops differ in what a click sends: a double click, or a single "trigger"
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            restoreFromTray();
    });
}

void TSorvexWindow::showMode(int mode)
{
    // Rows or indexes outside the modes are ignored.
    if (mode < 0 || mode >= ModeCount)
        return;
    m_work->setCurrentIndex(mode);
    // currentRowChanged calls showMode again; this test ends that round trip.
    if (m_modes->currentRow() != mode)
        m_modes->setCurrentRow(mode);
}

void TSorvexWindow::setModeCount(Mode mode, int rows)
{
    // Kept so that retranslate can put the counts back.
    m_counts[mode] = rows;
    QListWidgetItem *item = m_modes->item(mode);
    item->setText(modeCaption(modeName(mode), rows));
}

// The modes' captions without their counts, looked up here rather than taken from the list:
// a caption with a count is no built-in text the translator could go back to.
QString TSorvexWindow::modeName(Mode mode) const
{
    switch (mode) {
    case IncomingMail:
        return m_translator->Translate(QStringLiteral("SorvexWindow.lvModes.Item[0]"), QStringLiteral("Incoming mail"));
    case DeletedMail:
        return m_translator->Translate(QStringLiteral("SorvexWindow.lvModes.Item[1]"), QStringLiteral("Deleted mail"));
    case Filters:
        return m_translator->Translate(QStringLiteral("SorvexWindow.lvModes.Item[2]"), QStringLiteral("Filters"));
    case Friends:
        return m_translator->Translate(QStringLiteral("SorvexWindow.lvModes.Item[3]"), QStringLiteral("Friends"));
    case BlackList:
    // ModeCount is no real mode; it falls through to the BlackList text so the switch covers every
    // value.
    case ModeCount:
        break;
    }
    return m_translator->Translate(QStringLiteral("SorvexWindow.lvModes.Item[4]"), QStringLiteral("BlackList"));
}

void TSorvexWindow::retranslate()
{
    // The caption walk puts the plain captions back, maybe after this signal: the counts go
    // on again once the walk is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (int mode = 0; mode < ModeCount; ++mode)
                setModeCount(Mode(mode), m_counts[mode]);
            showReceiveOutcome();
        },
        Qt::QueuedConnection);
    // The tray tip follows the title in the new language.
    m_tray->setToolTip(windowTitle());
}

void TSorvexWindow::goToTray()
{
    // Without a tray the window simply stays minimised.
    if (!m_trayAvailable)
        return;
    m_tray->setToolTip(windowTitle());
    m_tray->show();
    hide();
}

void TSorvexWindow::restoreFromTray()
{
    // The icon shows only while the window is hidden.
    m_tray->hide();
    showNormal();
    raise();
    activateWindow();
}

void TSorvexWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The constructor sets the title before the tray icon exists, hence the check.
    if (event->type() == QEvent::WindowTitleChange && m_tray)
        m_tray->setToolTip(windowTitle());
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayAvailable) {
        // hiding from inside the state change confuses some window managers; do it next
        QTimer::singleShot(0, this, [this] {
            // Checked again because the window may have been restored before the timer fired.
            if (isMinimized())
                goToTray();
        });
    }
}

void TSorvexWindow::closeEvent(QCloseEvent *event)
{
    // Runs are stopped and the tray icon hidden before closed() tells the rest of the program.
    m_runs->stop();
    m_tray->hide();
    event->accept();
    Q_EMIT closed();
}

// The hand pointer over the icons of the mode list.
bool TSorvexWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_modes->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        bool overIcon = false;
        if (QListWidgetItem *item = m_modes->itemAt(pos)) {
            const QRect cell = m_modes->visualItemRect(item);
            // The icon area is 32 wide and 40 high, centred across the cell and starting at its
            // top: a 99-wide cell from x 0 has centre 49, so it spans x 33 to 64.
            const QRect icon(cell.center().x() - ModeIconSize / 2, cell.top(), ModeIconSize, ModeIconSize + 8);
            overIcon = icon.contains(pos);
        }
        m_modes->viewport()->setCursor(overIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The move is not consumed here; the base class decides as for any other event.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace desktop
