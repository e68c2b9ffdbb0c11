#include "apps/sorvex-filter/Tool.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return filtertool::runTool(app.arguments().mid(1), out, err);
}
