#include "apps/sorvex/Commands.h"
#include "platform/os/PrivateFiles.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    os::makeNewFilesPrivate();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Sorvex"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return sorvexapp::runSorvex(app.arguments().mid(1), in, out, err);
}
