#pragma once

#include "ProcessTestSupport.h"

#include "ScriptedServer.h"

#include <QTcpServer>

// The process run's tests against scripted servers: the transcripts' pieces, the reports of
// the work account "ann" and the fixture.
namespace processtest {

inline const QString Host = QStringLiteral("127.0.0.1");

// The answers a transcript gives to STAT, DELE and RETR.
inline QList<QByteArray> stat(int count)
{
    return {"C: STAT", "S: +OK " + QByteArray::number(count) + " 1000"};
}

inline QList<QByteArray> dele(int number, const QByteArray &answer = "+OK deleted")
{
    return {"C: DELE " + QByteArray::number(number), "S: " + answer};
}

inline QList<QByteArray> retr(int number, const QList<QByteArray> &message)
{
    QList<QByteArray> steps{"C: RETR " + QByteArray::number(number), "S: +OK"};
    for (const QByteArray &line : message)
        steps.append("S: " + line);
    steps.append("S: .");
    return steps;
}

// A port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer unused;
    EXPECT_TRUE(unused.listen(QHostAddress::LocalHost));
    return unused.serverPort();
}

// The process run against scripted servers on loopback: accounts with an SMTP server.
class ProcessRunTest : public ProcessFixture {
protected:
    qint64 addAccountWithSmtp(const QString &description, quint16 port, const QString &login, const QString &smtpHost,
                              int smtpPort = 25)
    {
        const qint64 id = addAccount(description, Host, port, login, QStringLiteral("pw"));
        dm->postAccount(id, {{QStringLiteral("smtp_host"), smtpHost}, {QStringLiteral("smtp_host_port"), smtpPort}});
        return id;
    }
};

inline const QString StatEntry = QStringLiteral("Retrieving account statistics");
inline const QString Delete1 = QStringLiteral("Deleting message #1 from account \"Work\"");
inline const QString Delete2 = QStringLiteral("Deleting message #2 from account \"Work\"");

inline QStringList entry(const QString &text, const QString &status)
{
    return {QStringLiteral("+ ") + text, QStringLiteral("= %1 %2").arg(text, status)};
}

inline const QString Checking = QStringLiteral("Checking the messages on the server");
inline const QStringList LoginOk = entry("Login ann@127.0.0.1", "Ok");
inline const QStringList LoginError = entry("Login ann@127.0.0.1", "Error");
inline const QStringList CheckedOk = entry(Checking, "Ok");

} // namespace processtest

// The names every process-run test file uses.
using desktop::ProcessAction;
using desktop::ProcessRun;
using nettest::ScriptedServer;
using processtest::RecordingListener;
using receivetest::loggedIn;
using receivetest::Quit;
using receivetest::top;
using receivetest::uidl;
using namespace processtest;
