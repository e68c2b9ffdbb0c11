/*
 * Entry point that chooses between the window program and the command-line commands. New files are
 * made private first, then the arguments after the program name are collected and the application
 * is named. A window run with no display setting prints a hint and exits with 1 before any Qt
 * application exists. Otherwise a QApplication runs the windows, while commands run under a
 * QCoreApplication with standard input, output and error wrapped as text streams.
 */
#include "apps/sorvex/Commands.h"
#include "apps/sorvex/WindowProgram.h"
#include "platform/os/PrivateFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    os::makeNewFilesPrivate();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvex"));
    // without a command the windows start; only they need a display
    if (sorvexapp::isWindowProgram(arguments)) {
        // Qt would abort without a word a user could act on
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            std::fputs("sorvex: the windows need a graphical display (none is set in DISPLAY or WAYLAND_DISPLAY);\n"
                       "the commands work without one: sorvex --help\n",
                       stderr);
            return 1;
        }
        QApplication app(argc, argv);
        return sorvexapp::runWindowProgram(app, cli::parse(sorvexapp::program(), arguments));
    }
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The commands take their arguments again from app.arguments(), dropping the program name with
    // mid(1), rather than using the list built above.
    return sorvexapp::runSorvex(app.arguments().mid(1), in, out, err);
}
