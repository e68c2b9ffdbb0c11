/*
 * Makes new files private, then runs the tool with the arguments after the program name and
 * returns its exit status.
 */
#include "apps/sorvex-filter/Tool.h"
#include "platform/os/PrivateFiles.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    os::makeNewFilesPrivate();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return filtertool::runTool(app.arguments().mid(1), out, err);
}
