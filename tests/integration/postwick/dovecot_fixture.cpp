// A throw-away Dovecot for the Python tests of this folder, made by the fixture the C++
// tests use (tests/integration/support/DovecotServer). Started with pairs of user name and
// password, it prints "pop3 PORT" once Dovecot greets, then answers lines on standard input:
// "add USER PATH" delivers the file's bytes to the user's maildir and answers "added"; end
// of input stops Dovecot. A failure is one line on standard error and exit status 1.
#include "integration/support/DovecotServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

int serve(const QList<testsupport::MailUser> &users)
{
    testsupport::DovecotServer dovecot({users});
    std::printf("pop3 %u\n", unsigned(dovecot.pop3Port()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        const QStringList request = QString::fromStdString(line).split(u' ');
        if (request.size() != 3 || request[0] != QLatin1String("add")) {
            std::fprintf(stderr, "unknown request: %s\n", line.c_str());
            return 1;
        }
        QFile file(request[2]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        dovecot.addMessage(request[1], file.readAll());
        std::printf("added\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: dovecot_fixture USER PASSWORD [USER PASSWORD ...]\n");
        return 2;
    }
    QList<testsupport::MailUser> users;
    for (int i = 1; i + 1 < argc; i += 2)
        users.append({QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1])});
    try {
        return serve(users);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "dovecot_fixture: %s\n", error.what());
        return 1;
    }
}
