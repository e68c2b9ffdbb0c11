#include "apps/postwick/Headless.h"

#include "platform/os/TerminationSignals.h"
#include "proxy/ProxyRuntime.h"

#include <QTimer>

namespace postwick {

namespace {

// How often the users list is checked for changes made by `postwick users ...`.
constexpr int UsersCheckIntervalMs = 2000;

} // namespace

int runHeadless(QCoreApplication &app, const QString &dataDir, QTextStream &err)
{
    proxy::ProxyRuntime runtime(dataDir, true);
    try {
        runtime.start();
    } catch (const proxy::Pop3ServerError &e) {
        err << "postwick: " << e.what() << '\n';
        err.flush();
        return 1;
    }

    os::watchTerminationSignals(&app, [&app, &runtime](int signal) {
        runtime.logger().Log(LogKind::Info, LogSource(0), {qint64(signal)}, QStringLiteral("Stopping on signal %d"));
        app.quit();
    });
    QTimer usersCheck;
    QObject::connect(&usersCheck, &QTimer::timeout, &app, [&runtime] { runtime.data().reloadUsersIfChanged(); });
    usersCheck.start(UsersCheckIntervalMs);

    app.exec();
    runtime.shutdown();
    return 0;
}

} // namespace postwick
