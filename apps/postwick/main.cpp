/*
 * Parses the arguments, then runs in one of three ways: the window program under a QApplication,
 * one users or entries command under a QCoreApplication, or, when no command is named, the proxy
 * headless. Usage errors exit with ExitUsage, other failures with ExitFailure.
 */
#include "apps/common/CommandLine.h"
#include "apps/common/ProgramDataFolder.h"
#include "apps/postwick/CommandLine.h"
#include "apps/postwick/Headless.h"
#include "apps/postwick/UserCommands.h"
#include "apps/postwick/WindowProgram.h"
#include "platform/os/PrivateFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <exception>

namespace {

int report(QTextStream &err, const std::exception &e, int status)
{
    err << "postwick: " << e.what() << '\n';
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    os::makeNewFilesPrivate();
    QStringList arguments;
    // argv[0], the program path, is skipped; arguments are decoded from the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCoreApplication::setApplicationName(QStringLiteral("Postwick"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    cli::Invocation inv;
    try {
        inv = postwick::parseArguments(arguments);
    } catch (const cli::UsageError &e) {
        return report(err, e, cli::ExitUsage);
    }
    // Help is printed before any application object is made, so it needs no display.
    if (inv.help) {
        out << cli::usageText(postwick::program());
        return cli::ExitSuccess;
    }
    // only the window program needs a display
    if (postwick::isWindowProgram(inv)) {
        QApplication app(argc, argv);
        return postwick::runWindowProgram(app, inv);
    }
    QCoreApplication app(argc, argv);
    // An empty command name means no subcommand was given, which starts the proxy headless.
    if (!inv.command->name.isEmpty()) {
        try {
            QTextStream in(stdin);
            // The data folder is resolved inside the try, so a folder error is reported like any
            // failed command.
            postwick::runUserCommand(inv, cli::dataFolder(inv), in, out, err);
            return cli::ExitSuccess;
        } catch (const cli::UsageError &e) {
            return report(err, e, cli::ExitUsage);
        } catch (const std::exception &e) {
            return report(err, e, cli::ExitFailure);
        }
    }
    return postwick::runHeadless(app, inv, err);
}
