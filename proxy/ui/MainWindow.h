#pragma once

#include <QMainWindow>
#include <QPointer>

#include <optional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QSystemTrayIcon;

namespace i18n {
class TTranslator;
}

namespace proxy {

class ProxyRuntime;
class TfrmLog;
class TfrmOptions;

// The proxy's main window: menus for the options, the accounts and the log, the help, and
// the notification-area icon. Minimizing puts the program into the notification area when
// the desktop has one (and minimizes as usual otherwise); the log window opens inside the
// main window and closes whenever the main window is shown again. Closing the main window
// ends the program.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The help's folder in the data folder stands for the help file; its topic page opens in
    // the browser.
    static constexpr const char *HelpTopic = "Bedienungsanleitung.html";
    // The notification area shows at most this much of the caption as the icon's tip.
    static constexpr int TrayTipMaxChars = 63;

    TfrmMain(ProxyRuntime &runtime, const QString &dataFolder, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Whether minimizing goes to the notification area; the desktop's answer unless a test
    // sets it.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool trayAvailable() const { return m_trayAvailable; }

    // Shows the window, or, when startInTray, only the notification-area icon (or the
    // minimized window on a desktop without one).
    void startUp(bool startInTray);
    void goToTray();
    void restoreFromTray();

    QSystemTrayIcon *trayIcon() const { return m_tray; }
    TfrmLog *logWindow() const;

    // The menu commands.
    void showOptions();
    void showLogs();
    void newAccount();
    void editAccount();
    void showHelp();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *createAction(const char *name, const QString &text);
    void createActions();
    void createMenus();
    void createTrayIcon();
    void openAccountEditor(const std::optional<QString> &mailBox);
    void retranslate();

    ProxyRuntime &m_runtime;
    QString m_dataFolder;
    i18n::TTranslator *m_translator;
    QMdiArea *m_mdi;
    TfrmOptions *m_options;
    QSystemTrayIcon *m_tray;
    QPointer<QMdiSubWindow> m_logFrame;
    bool m_trayAvailable;

    QAction *m_exit = nullptr;
    QAction *m_optionsAction = nullptr;
    QAction *m_logs = nullptr;
    QAction *m_newAccount = nullptr;
    QAction *m_editAccount = nullptr;
    QAction *m_contents = nullptr;
    QAction *m_restore = nullptr;
    QAction *m_trayExit = nullptr;
};

} // namespace proxy
