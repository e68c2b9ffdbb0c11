#include "proxy/Pop3Connection.h"

#include "proxy/Pop3LineAssembler.h"
#include "proxy/Pop3Session.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <string>

namespace proxy {

namespace {

constexpr qint64 ReadChunkBytes = 4096;
// Bounds what the socket buffers ahead of the line assembler.
constexpr qint64 SocketReadBufferBytes = 16 * 1024;
constexpr int CloseWaitMs = 1000;

int sliceOf(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return Pop3Connection::PollSliceMs;
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, Pop3Connection::PollSliceMs));
}

bool stillConnected(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Sends blocking; the client has idleTimeoutMs to take each part of a reply.
class SocketLink : public Pop3Link {
public:
    SocketLink(QTcpSocket &socket, int idleTimeoutMs, const std::atomic<bool> &stopping)
        : m_socket(socket), m_idleTimeoutMs(idleTimeoutMs), m_stopping(stopping)
    {
    }

    void send(const QByteArray &bytes) override
    {
        if (m_socket.write(bytes) != bytes.size())
            throw Pop3LinkError("cannot send: " + m_socket.errorString().toStdString());
        QDeadlineTimer deadline(m_idleTimeoutMs);
        qint64 pending = m_socket.bytesToWrite();
        while (pending > 0) {
            if (m_stopping)
                throw Pop3LinkError("server shutting down");
            if (!stillConnected(m_socket))
                throw Pop3LinkError("cannot send: " + m_socket.errorString().toStdString());
            if (deadline.hasExpired())
                throw Pop3LinkError("client took no data for " + std::to_string(m_idleTimeoutMs / 1000) + " s");
            m_socket.waitForBytesWritten(sliceOf(deadline));
            if (m_socket.bytesToWrite() < pending)
                deadline.setRemainingTime(m_idleTimeoutMs);
            pending = m_socket.bytesToWrite();
        }
    }

    bool stopRequested() const override { return m_stopping; }

private:
    QTcpSocket &m_socket;
    int m_idleTimeoutMs;
    const std::atomic<bool> &m_stopping;
};

} // namespace

QString peerAddressText(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

Pop3Connection::Pop3Connection(qintptr descriptor, const Pop3ServerSettings &settings,
                               TLocalUsers &users, TLogger &logger, const std::atomic<bool> &stopping)
    : m_descriptor(descriptor)
    , m_settings(settings)
    , m_users(users)
    , m_logger(logger)
    , m_stopping(stopping)
{
}

Pop3Connection::~Pop3Connection()
{
    wait();
}

void Pop3Connection::run()
{
    QTcpSocket socket;
    socket.setReadBufferSize(SocketReadBufferBytes);
    if (!socket.setSocketDescriptor(m_descriptor)) {
        m_logger.Log(LogKind::Error, LogSource::Pop3, {socket.errorString()},
                     QStringLiteral("Cannot take over an accepted connection: %s"));
        return;
    }
    // A reply's last segment must not wait for the client's delayed acknowledgement.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_peerAddress = peerAddressText(socket.peerAddress());
    m_peerPort = socket.peerPort();
    logPeer(LogKind::Info, QStringLiteral("Accepted connection from %s:%d"));
    const Ending ending = serveGuarded(socket);
    logPeer(ending.kind, QStringLiteral("Ending session with %s:%d: %s"), ending.reason);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(CloseWaitMs);
    logPeer(LogKind::Info, QStringLiteral("Disconnected %s:%d"));
}

Pop3Connection::Ending Pop3Connection::serveGuarded(QTcpSocket &socket)
{
    // The session lives in here: whatever ends it, its mailbox lock is freed before the
    // connection is logged as gone, and nothing it marked is deleted.
    SocketLink link(socket, m_settings.idleTimeoutMs, m_stopping);
    try {
        Pop3Session session(m_users, m_logger, link, m_settings.mailBoxLockWaitMs);
        return serve(socket, session);
    } catch (const Pop3LinkError &error) {
        return {LogKind::Warning, QString::fromStdString(error.what())};
    } catch (const MailBoxError &error) {
        return {LogKind::Error, QStringLiteral("mail box error: ") + QString::fromStdString(error.what())};
    } catch (const std::exception &error) {
        return {LogKind::Error, QStringLiteral("error: ") + QString::fromStdString(error.what())};
    }
}

Pop3Connection::Ending Pop3Connection::serve(QTcpSocket &socket, Pop3Session &session)
{
    Pop3LineAssembler lines(m_settings.maxLineBytes);
    int overlongInRow = 0;
    session.greet();
    while (!session.finished()) {
        QByteArray line;
        switch (awaitLine(socket, lines, line)) {
        case Arrival::Line:
            overlongInRow = 0;
            session.handleLine(line);
            break;
        case Arrival::Overlong:
            m_logger.Log(LogKind::Warning, LogSource::Pop3, {qint64(m_settings.maxLineBytes)},
                         QStringLiteral("Discarded a line longer than %d bytes"));
            session.rejectOverlongLine();
            if (++overlongInRow >= MaxOverlongLinesInRow)
                return {LogKind::Warning, QStringLiteral("%1 overlong lines in a row").arg(overlongInRow)};
            break;
        case Arrival::Closed:
            return {LogKind::Info, QStringLiteral("client closed the connection")};
        case Arrival::Idle:
            return {LogKind::Warning, QStringLiteral("no command for %1 s").arg(m_settings.idleTimeoutMs / 1000.0)};
        case Arrival::Stopping:
            return {LogKind::Info, QStringLiteral("server shutting down")};
        }
    }
    return {LogKind::Info, QStringLiteral("signed off")};
}

Pop3Connection::Arrival Pop3Connection::awaitLine(QTcpSocket &socket, Pop3LineAssembler &lines,
                                                  QByteArray &line)
{
    const QDeadlineTimer idle(m_settings.idleTimeoutMs);
    for (;;) {
        if (m_stopping)
            return Arrival::Stopping;
        switch (lines.next(line)) {
        case Pop3LineAssembler::Result::Line:
            return Arrival::Line;
        case Pop3LineAssembler::Result::Overlong:
            return Arrival::Overlong;
        case Pop3LineAssembler::Result::NeedMore:
            break;
        }
        if (socket.bytesAvailable() > 0) {
            lines.feed(socket.read(ReadChunkBytes));
            continue;
        }
        if (!stillConnected(socket))
            return Arrival::Closed;
        if (idle.hasExpired())
            return Arrival::Idle;
        if (!socket.waitForReadyRead(sliceOf(idle))
            && socket.error() != QAbstractSocket::SocketTimeoutError && socket.bytesAvailable() == 0)
            return Arrival::Closed;
    }
}

void Pop3Connection::logPeer(LogKind kind, const QString &format, const QString &detail)
{
    m_logger.Log(kind, LogSource::Pop3, {m_peerAddress, qint64(m_peerPort), detail}, format);
}

} // namespace proxy
