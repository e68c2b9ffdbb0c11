#include "ScriptedServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace nettest {

namespace {

// Long enough for any client under test to answer, short enough that a client that never
// connects or never closes fails the test rather than hanging it.
constexpr int ClientWaitMsecs = 5000;

std::optional<QByteArray> readClientLine(QTcpSocket &socket)
{
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(ClientWaitMsecs))
            return std::nullopt;
    }
    QByteArray line = socket.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

void write(QTcpSocket &socket, QByteArrayView bytes)
{
    socket.write(bytes.data(), bytes.size());
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(ClientWaitMsecs)) {
    }
}

void send(QTcpSocket &socket, const QByteArray &bytes, ScriptedServer::Delivery delivery)
{
    if (delivery == ScriptedServer::Delivery::Whole) {
        write(socket, bytes);
        return;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i)
        write(socket, QByteArrayView(bytes).sliced(i, 1));
}

} // namespace

ScriptedServer::ScriptedServer(const QList<QByteArray> &transcript, Delivery delivery)
    : ScriptedServer(Connections{{transcript}}, delivery)
{
}

ScriptedServer::ScriptedServer(const Connections &connections, Delivery delivery)
{
    std::promise<quint16> port;
    std::future<quint16> portKnown = port.get_future();
    m_thread = std::thread([this, connections, delivery, &port] { serve(connections, delivery, &port); });
    m_port = portKnown.get();
}

ScriptedServer::~ScriptedServer()
{
    if (m_thread.joinable())
        m_thread.join();
}

QStringList ScriptedServer::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_mismatches;
}

void ScriptedServer::serve(const Connections &connections, Delivery delivery, std::promise<quint16> *port)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port->set_value(server.serverPort());
    for (qsizetype i = 0; i < connections.transcripts.size(); ++i) {
        const QString prefix = i == 0 ? QString() : QStringLiteral("connection %1: ").arg(i + 1);
        if (!server.waitForNewConnection(ClientWaitMsecs)) {
            m_mismatches.append(prefix + QStringLiteral("no client connected"));
            return;
        }
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (delivery == Delivery::ByteByByte)
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        play(*socket, connections.transcripts[i], delivery, prefix);
    }
}

void ScriptedServer::play(QTcpSocket &socket, const QList<QByteArray> &transcript, Delivery delivery,
                          const QString &prefix)
{
    for (const QByteArray &step : transcript) {
        if (step.startsWith("S: ")) {
            send(socket, step.mid(3) + "\r\n", delivery);
        } else if (step.startsWith("R: ")) {
            send(socket, step.mid(3), delivery);
        } else if (step.startsWith("C: ")) {
            const std::optional<QByteArray> line = readClientLine(socket);
            if (line != step.mid(3))
                m_mismatches.append(prefix
                                    + QStringLiteral("expected \"%1\", client sent %2")
                                          .arg(QString::fromUtf8(step.mid(3)),
                                               line ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(*line))
                                                    : QStringLiteral("nothing")));
        } else if (step == "CLOSE") {
            socket.disconnectFromHost();
            return;
        } else if (step == "STALL") {
            break;
        } else {
            m_mismatches.append(prefix + QStringLiteral("bad transcript step \"%1\"").arg(QString::fromUtf8(step)));
        }
    }
    while (const std::optional<QByteArray> line = readClientLine(socket))
        m_mismatches.append(prefix
                            + QStringLiteral("client sent \"%1\" beyond the transcript").arg(QString::fromUtf8(*line)));
    if (socket.state() == QAbstractSocket::ConnectedState)
        m_mismatches.append(prefix + QStringLiteral("client did not close the connection"));
}

} // namespace nettest
