/*
 * Helpers for starting real servers on loopback: finding a free port, locating a program in PATH
 * or the sbin folders, and waiting for a server's greeting. waitForGreeting calls greets()
 * repeatedly with short probes and short pauses until a line matches, the deadline passes or the
 * caller's keepTrying says stop.
 */
#include "ServerSupport.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace testsupport {

namespace {

// One probe of a starting server: short, so that the overall time-out stays accurate.
constexpr int ProbeMsecs = 1000;
constexpr int ProbePauseMsecs = 50;

bool greets(quint16 port, QByteArrayView greetingPrefix)
{
    QTcpSocket socket;
    socket.connectToHost(LoopbackHost, port);
    // A refused connection fails at once, and a silent one is given up after ProbeMsecs, so one
    // probe does not use up the whole time-out.
    if (!socket.waitForConnected(ProbeMsecs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(ProbeMsecs))
            return false;
    }
    // readLine() keeps the line end, which a prefix test does not mind: "+OK ready\r\n" still
    // starts with "+OK".
    return socket.readLine().startsWith(greetingPrefix);
}

} // namespace

quint16 freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot bind a loopback port: " + server.errorString().toStdString());
    // The QTcpServer is destroyed on return, which closes its socket and frees the port for the
    // caller.
    return server.serverPort();
}

QString findProgram(const QString &name)
{
    const QString inPath = QStandardPaths::findExecutable(name);
    if (!inPath.isEmpty())
        return inPath;
    // The sbin folders are searched only when PATH finds nothing, so a program in PATH always
    // wins.
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

QString requireProgram(const QString &name)
{
    const QString path = findProgram(name);
    if (path.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 is not installed (looked in PATH and the sbin folders); "
                                                "install the packages of scripts/packages.txt, as ./test.sh does")
                                     .arg(name)
                                     .toStdString());
    return path;
}

bool waitForGreeting(quint16 port, QByteArrayView greetingPrefix, int timeoutMsecs,
                     const std::function<bool()> &keepTrying)
{
    const QDeadlineTimer deadline(timeoutMsecs);
    // keepTrying is asked before each probe, so a server that has exited stops the wait at once. A
    // probe that starts just before the deadline can still run past it by its own time-outs.
    while (!deadline.hasExpired() && keepTrying()) {
        if (greets(port, greetingPrefix))
            return true;
        QThread::msleep(ProbePauseMsecs);
    }
    return false;
}

} // namespace testsupport
