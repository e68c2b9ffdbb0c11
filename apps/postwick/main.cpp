#include "apps/postwick/CommandLine.h"
#include "apps/postwick/Headless.h"
#include "apps/postwick/UserCommands.h"
#include "apps/postwick/WindowProgram.h"
#include "platform/os/DataFolder.h"
#include "platform/os/PrivateFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    os::makeNewFilesPrivate();
    // only the window program needs a display
    const std::unique_ptr<QCoreApplication> application = postwick::wantsWindowProgram(argc, argv)
        ? std::make_unique<QApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("Postwick"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        const postwick::Invocation inv =
            postwick::parseInvocation(app.arguments().mid(1), postwick::userCommandOptions());
        if (inv.help) {
            out << postwick::usageText();
            return 0;
        }
        const QString dataDir = os::dataFolder(inv.dataDir);
        if (inv.headless)
            return postwick::runHeadless(app, dataDir, err);
        if (inv.words.isEmpty())
            return postwick::runWindowProgram(static_cast<QApplication &>(app), dataDir);
        postwick::runUserCommand(inv, dataDir, in, out);
        return 0;
    } catch (const postwick::UsageError &e) {
        err << "postwick: " << e.what() << '\n';
        return 2;
    } catch (const std::exception &e) {
        err << "postwick: " << e.what() << '\n';
        return 2;
    }
}
