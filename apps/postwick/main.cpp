#include "apps/postwick/CommandLine.h"
#include "apps/postwick/Headless.h"
#include "apps/postwick/UserCommands.h"
#include "platform/os/DataFolder.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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
            throw postwick::UsageError(QStringLiteral("the window program is not available yet; use --headless"));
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
