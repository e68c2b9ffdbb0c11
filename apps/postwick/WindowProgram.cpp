#include "apps/postwick/WindowProgram.h"

#include "apps/common/ProgramDataFolder.h"
#include "i18n/LanguageFiles.h"
#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/HelpPages.h"
#include "proxy/ui/MainWindow.h"
#include "proxy/ui/ProgramIcon.h"

#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace postwick {

namespace {

// How often the users list is checked for changes made by `postwick users ...`.
constexpr int UsersCheckIntervalMs = 2000;

// The language files and the help pages are the program's; a folder that cannot take them
// leaves the built-in English texts and a help command that says where it looked.
void installProgramFiles(const QString &dataDir)
{
    try {
        i18n::installLanguageFiles(dataDir);
        proxy::installHelpPages(dataDir);
    } catch (const std::exception &e) {
        qWarning("postwick: %s", e.what());
    }
}

// In a message box for the user at the screen, and on standard error for a log or terminal.
void showError(const char *text)
{
    std::fprintf(stderr, "postwick: %s\n", text);
    ui::dialogs().message(nullptr, proxy::ProgramTitle, QString::fromUtf8(text), ui::MessageIcon::Error,
                          ui::MessageButtons::Ok);
}

} // namespace

int runWindowProgram(QApplication &app, const cli::Invocation &invocation)
{
    app.setWindowIcon(proxy::programIcon());
    QString dataDir;
    try {
        dataDir = cli::dataFolder(invocation);
    } catch (const std::exception &e) {
        showError(e.what());
        return cli::ExitFailure;
    }
    // minimized into the notification area the program has no visible window, and closing a
    // message box then must not end it: only the main window's close does
    app.setQuitOnLastWindowClosed(false);
    installProgramFiles(dataDir);

    proxy::ProxyRuntime runtime(dataDir);
    std::unique_ptr<proxy::TfrmMain> window;
    try {
        // the window's translators read language.ini: a file that cannot be read stops here
        window = std::make_unique<proxy::TfrmMain>(runtime, dataDir);
        runtime.start();
    } catch (const proxy::Pop3ServerError &e) {
        showError(e.what()); // the proxy runs on without its POP3 server
    } catch (const std::exception &e) {
        showError(e.what());
        return cli::ExitFailure;
    }
    if (!runtime.collector()) {
        // Another program collects this folder's mail; this one would only fetch it twice.
        i18n::TTranslator translator(dataDir, nullptr);
        translator.formLoaded();
        showError(translator.Translate(QStringLiteral("frmMain.Collector_elsewhere"),
                                       QStringLiteral("Another Postwick already collects the mail of this data "
                                                      "folder: this one collects none and only serves POP3."))
                      .toUtf8()
                      .constData());
    }
    window->startUp(invocation.has(QStringLiteral("tray")));

    QTimer usersCheck;
    QObject::connect(&usersCheck, &QTimer::timeout, &app, [&runtime] {
        // a dialog open on the list must not see it replaced underneath
        if (!QApplication::activeModalWidget())
            runtime.data().reloadUsersIfChanged();
    });
    usersCheck.start(UsersCheckIntervalMs);

    const int status = app.exec();
    window.reset();
    runtime.shutdown();
    return status;
}

} // namespace postwick
