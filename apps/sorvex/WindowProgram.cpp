#include "apps/sorvex/WindowProgram.h"

#include "apps/common/ProgramDataFolder.h"
#include "desktop/mail/DataModule.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/HelpTopics.h"
#include "desktop/ui/Pictures.h"
#include "desktop/ui/ProgramTitle.h"
#include "desktop/ui/SorvexWindow.h"
#include "desktop/ui/SplashScreen.h"
#include "i18n/LanguageFiles.h"
#include "i18n/Translator.h"
#include "platform/net/Connectivity.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace sorvexapp {

namespace {

// How long the splash window stays at start.
constexpr int SplashMs = 1000;

// In a message box for the user at the screen, and on standard error for a log or terminal.
void showError(const QString &text)
{
    std::fprintf(stderr, "sorvex: %s\n", qUtf8Printable(text));
    ui::dialogs().message(nullptr, desktop::ProgramTitle, text, ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

// Linux dials no connection by itself: a missing one is only reported, and the runs say which
// server they could not reach.
void checkConnectivity()
{
    if (net::internetReachability() == net::Reachability::Offline)
        std::fprintf(stderr, "sorvex: the system reports no Internet connection; mail servers may not be reachable\n");
}

// The language files and the help pages are the program's; a folder that cannot take them
// leaves the built-in English texts and a help command that says where it looked.
void installProgramFiles(const QString &dataDir)
{
    try {
        i18n::installLanguageFiles(dataDir);
        desktop::installHelpPages(dataDir);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sorvex: %s\n", e.what());
    }
}

// The splash window stays while the events go on being handled, so it is painted.
void waitShowing(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int runWindowProgram(QApplication &app, const cli::Invocation &invocation)
{
    app.setWindowIcon(desktop::picture(desktop::Picture::Program));
    ui::setApplicationTitle(desktop::ProgramTitle);
    QString dataDir;
    try {
        dataDir = cli::dataFolder(invocation);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return cli::ExitFailure;
    }
    // in the notification area the program has no visible window, and closing a message box
    // then must not end it: only the main window's close does
    app.setQuitOnLastWindowClosed(false);
    installProgramFiles(dataDir);

    checkConnectivity();
    std::unique_ptr<desktop::TSplashScreen> splash;
    try {
        // its translator reads language.ini first: a file that cannot be read stops here
        splash = std::make_unique<desktop::TSplashScreen>(dataDir, nullptr);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return cli::ExitFailure;
    }
    splash->show();
    waitShowing(SplashMs);

    // The data module belongs to the application, so language changes reach its actions.
    desktop::TDM dm(dataDir, &app);
    dm.setNoticeHandler([](const QString &notice) { showError(notice); });
    try {
        dm.open();
    } catch (const std::exception &e) {
        splash.reset();
        showError(QString::fromUtf8(e.what()));
        return cli::ExitFailure;
    }
    auto *dmTranslator = new i18n::TTranslator(dataDir, &dm);
    dm.setTranslator(dmTranslator);
    desktop::TSorvexWindow window(dm, *dmTranslator);
    dmTranslator->formLoaded();
    splash.reset();

    window.actions().Login->trigger();
    if (window.actions().loginCancelled())
        return cli::ExitSuccess;
    // the windows stay while the program sits in the notification area: only the main
    // window's close ends it
    QObject::connect(&window, &desktop::TSorvexWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}

} // namespace sorvexapp
