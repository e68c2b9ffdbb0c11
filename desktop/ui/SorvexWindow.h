#pragma once

#include "platform/os/MailClients.h"

#include <QFrame>
#include <QMainWindow>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;

namespace i18n {
class TTranslator;
}

namespace desktop {

class DataModuleActions;
class RunController;
class TDM;
class TBlackListFrame;
class TDelboxFrame;
class TFriendsFrame;
class TInboxFrame;
class TSettingsForm;

// The text of a mode item that carries the row count of its box: the base caption (the text
// up to the first "(") followed by "(count)", or the base caption alone for no rows.
QString modeCaption(const QString &caption, int rows);

// The desktop client's main window: the toolbar with the four mail actions, the list of the
// five work-area modes, the view of the chosen mode, the status panel with the progress of a
// receive run and its "Stop" and "View" buttons, the menus, and the notification-area icon
// it minimizes to. The actions belong to the data module (DataModuleActions); the runs go
// through the run controller.
class TSorvexWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Mode { IncomingMail, DeletedMail, Filters, Friends, BlackList, ModeCount };

    // dmTranslator is the data module's translator (the runs' texts); the module outlives
    // the window, and so do the mail-client sources (tests give their own).
    TSorvexWindow(TDM &dm, i18n::TTranslator &dmTranslator, QWidget *parent = nullptr,
                  const os::MailClientSources &mailClients = os::systemMailClientSources());
    ~TSorvexWindow() override;

    DataModuleActions &actions() { return *m_actions; }
    RunController &runs() { return *m_runs; }
    TInboxFrame *inbox() const { return m_inbox; }
    TDelboxFrame *delbox() const { return m_delbox; }
    TFriendsFrame *friends() const { return m_friends; }
    TBlackListFrame *blackList() const { return m_blackList; }
    TSettingsForm *settingsForm() const { return m_settings; }
    QListWidget *modeList() const { return m_modes; }
    QWidget *workArea(Mode mode) const;
    QWidget *statusPanel() const { return m_statusPanel; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    // The status panel's line on the last receive run's failed accounts.
    QLabel *receiveOutcome() const { return m_outcome; }

    // Shows the window, or puts it into the notification area when it has one.
    void goToTray();
    void restoreFromTray();

Q_SIGNALS:
    // The window has closed (its "E&xit", or the window's own close): the program ends.
    void closed();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &text, const QString &hint = {});
    void createToolBar();
    void createModeList();
    QWidget *createStatusPanel();
    void createMenus();
    void createTrayIcon();
    void showRunStarted();
    void showRunEnded();
    bool showReceiveOutcome();
    void showMode(int mode);
    void setModeCount(Mode mode, int rows);
    QString modeName(Mode mode) const;
    void retranslate();
    void editFocused(const char *operation);

    TDM &m_dm;
    i18n::TTranslator *m_translator;
    RunController *m_runs;
    DataModuleActions *m_actions;
    TInboxFrame *m_inbox;
    TDelboxFrame *m_delbox;
    TFriendsFrame *m_friends;
    TBlackListFrame *m_blackList;
    TSettingsForm *m_settings;
    QListWidget *m_modes = nullptr;
    QStackedWidget *m_work = nullptr;
    QFrame *m_statusPanel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_view = nullptr;
    QLabel *m_outcome = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QAction *m_about = nullptr;
    QAction *m_exit = nullptr;
    QAction *m_trayExit = nullptr;
    int m_counts[ModeCount] = {}; // rows of the InBox and the DelBox, for the mode captions
    bool m_trayAvailable;
};

} // namespace desktop
