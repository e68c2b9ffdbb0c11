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
        QApplication app(argc, argv);
        return sorvexapp::runWindowProgram(app, cli::parse(sorvexapp::program(), arguments));
    }
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return sorvexapp::runSorvex(app.arguments().mid(1), in, out, err);
}
