#include "proxy/Pop3Connection.h"

#include "proxy/Pop3ConnectionLink.h"
#include "proxy/Pop3Session.h"

#include <QHostAddress>
#include <QSslSocket>

namespace proxy {

namespace {

// Bounds what the socket buffers ahead of the line assembler.
constexpr qint64 SocketReadBufferBytes = 16 * 1024;
constexpr int CloseWaitMs = 1000;

// A session whose store failed ends; the replies it queued before still reach the client.
void deliverQueued(Pop3ConnectionLink &link)
{
    try {
        link.flush();
    } catch (const Pop3LinkError &) {
        // The client is gone: the session ends all the same.
    }
}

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
    QSslSocket socket;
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

void Pop3Connection::runFailed(const QString &reason)
{
    logPeer(LogKind::Error, QStringLiteral("Ending session with %s:%d: %s"), QStringLiteral("error: ") + reason);
}

Pop3Connection::Ending Pop3Connection::serveGuarded(QSslSocket &socket)
{
    // The session lives in here: whatever ends it, its mailbox lock is freed before the
    // connection is logged as gone, and nothing it marked is deleted.
    Pop3ConnectionLink link(socket, m_settings, m_stopping);
    try {
        Pop3Session session(m_users, m_logger, link, m_settings);
        return serve(link, session);
    } catch (const Pop3LinkError &error) {
        return {LogKind::Warning, QString::fromStdString(error.what())};
    } catch (const MailBoxError &error) {
        deliverQueued(link);
        return {LogKind::Error, QStringLiteral("mail box error: ") + QString::fromStdString(error.what())};
    } catch (const std::exception &error) {
        deliverQueued(link);
        return {LogKind::Error, QStringLiteral("error: ") + QString::fromStdString(error.what())};
    }
}

// Lines are answered one after the other, as they come out of the link, however many the
// client sent at once; so the overlong-line count runs over pipelined lines too.
Pop3Connection::Ending Pop3Connection::serve(Pop3ConnectionLink &link, Pop3Session &session)
{
    int overlongInRow = 0;
    session.greet();
    while (!session.finished()) {
        QByteArray line;
        switch (link.awaitLine(line)) {
        case Pop3ConnectionLink::Arrival::Line:
            overlongInRow = 0;
            session.handleLine(line);
            break;
        case Pop3ConnectionLink::Arrival::Overlong:
            m_logger.Log(LogKind::Warning, LogSource::Pop3, {qint64(m_settings.maxLineBytes)},
                         QStringLiteral("Discarded a line longer than %d bytes"));
            session.rejectOverlongLine();
            if (++overlongInRow >= MaxOverlongLinesInRow) {
                link.flush();
                return {LogKind::Warning, QStringLiteral("%1 overlong lines in a row").arg(overlongInRow)};
            }
            break;
        case Pop3ConnectionLink::Arrival::Closed:
            return {LogKind::Info, QStringLiteral("client closed the connection")};
        case Pop3ConnectionLink::Arrival::Idle:
            return {LogKind::Warning, QStringLiteral("no command for %1 s").arg(m_settings.idleTimeoutMs / 1000.0)};
        case Pop3ConnectionLink::Arrival::Stopping:
            return {LogKind::Info, QStringLiteral("server shutting down")};
        }
        if (!session.finished() && session.badCommandsInRow() >= MaxBadCommandsInRow) {
            session.refuseFurtherCommands();
            link.flush();
            return {LogKind::Warning, QStringLiteral("%1 bad commands in a row").arg(session.badCommandsInRow())};
        }
    }
    link.flush();
    return {LogKind::Info, QStringLiteral("signed off")};
}

void Pop3Connection::logPeer(LogKind kind, const QString &format, const QString &detail)
{
    m_logger.Log(kind, LogSource::Pop3, {m_peerAddress, qint64(m_peerPort), detail}, format);
}

} // namespace proxy
