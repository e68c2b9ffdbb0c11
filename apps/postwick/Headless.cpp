/*
 * Starts the proxy runtime on the data folder without windows, runs the Qt event loop until a
 * termination signal quits it, then shuts the runtime down. A two-second timer rereads the users
 * list, so changes made by the users commands take effect while it runs.
 */
#include "apps/postwick/Headless.h"

#include "apps/common/ProgramDataFolder.h"
#include "platform/os/TerminationSignals.h"
#include "proxy/ProxyRuntime.h"

#include <QTimer>

#include <exception>
#include <memory>

namespace postwick {

namespace {

// How often the users list is checked for changes made by `postwick users ...`.
constexpr int UsersCheckIntervalMs = 2000;

int cannotStart(QTextStream &err, const std::exception &e)
{
    err << "postwick: " << e.what() << '\n';
    err.flush();
    return cli::ExitFailure;
}

} // namespace

int runHeadless(QCoreApplication &app, const cli::Invocation &invocation, QTextStream &err)
{
    std::unique_ptr<proxy::ProxyRuntime> runtime;
    try {
        // Construction and start share one try: either failure prints one line and ends with
        // ExitFailure before any signal is watched.
        runtime = std::make_unique<proxy::ProxyRuntime>(cli::dataFolder(invocation), true);
        runtime->start();
    } catch (const std::exception &e) {
        return cannotStart(err, e);
    }

    os::watchTerminationSignals(&app, [&app, &runtime](int signal) {
        runtime->logger().Log(LogKind::Info, LogSource(0), {qint64(signal)}, QStringLiteral("Stopping on signal %d"));
        app.quit();
    });
    QTimer usersCheck;
    QObject::connect(&usersCheck, &QTimer::timeout, &app, [&runtime] { runtime->data().reloadUsersIfChanged(); });
    usersCheck.start(UsersCheckIntervalMs);

    app.exec();
    // Reached after the signal handler's quit; the runtime shuts down before the status is
    // returned.
    runtime->shutdown();
    return cli::ExitSuccess;
}

} // namespace postwick
