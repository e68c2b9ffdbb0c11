#include "proxy/Pop3Server.h"

#include "platform/os/CaughtException.h"
#include "platform/os/TcpConnect.h"
#include "proxy/Pop3Connection.h"
#include "proxy/WorkerThread.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <future>

namespace proxy {

namespace {

// A refused client gets one short line; it may not hold up the listening thread longer.
constexpr int RefusalWriteMs = 1000;

// Hands each accepted descriptor on instead of queueing a socket in this thread.
class AcceptingTcpServer : public QTcpServer {
public:
    explicit AcceptingTcpServer(std::function<void(qintptr)> accept) : m_accept(std::move(accept)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

QString describeListenFailure(const QTcpServer &listener, quint16 port)
{
    QString reason = listener.errorString();
    switch (listener.serverError()) {
    case QAbstractSocket::AddressInUseError:
        reason += QStringLiteral(" (another program, perhaps a system POP3 server, listens on port %1: "
                                 "choose another port)").arg(port);
        break;
    case QAbstractSocket::SocketAccessError:
#ifdef Q_OS_LINUX
        if (port < 1024) {
            reason += QStringLiteral(" (ports below 1024 need root privileges or the CAP_NET_BIND_SERVICE "
                                     "capability: choose a port from 1024 up, such as %1)").arg(DefaultPop3Port);
            break;
        }
#endif
        reason += QStringLiteral(" (this account may not listen on port %1: choose another port)").arg(port);
        break;
    default:
        break;
    }
    return reason;
}

} // namespace

// Listens blocking, like the connections, so that it needs no event loop (nor an application
// object); it looks at its stop flag between waits.
class Pop3ListenerThread : public WorkerThread {
public:
    Pop3ListenerThread(TPOP3Server &server, const QHostAddress &address, quint16 port)
        : m_server(server), m_address(address), m_port(port)
    {
    }

    ~Pop3ListenerThread() override
    {
        m_stop = true;
        wait();
    }

    // Starts the thread and waits until it listens or has failed; the failure's reason or
    // an empty text.
    QString startListening()
    {
        std::future<QString> ready = m_ready.get_future();
        start();
        return ready.get();
    }

    // The port it listens on, once startListening() succeeded.
    quint16 boundPort() const { return m_boundPort; }

protected:
    void run() override
    {
        AcceptingTcpServer listener([this](qintptr descriptor) { acceptGuarded(descriptor); });
        if (!listener.listen(m_address, m_port)) {
            setReady(describeListenFailure(listener, m_port));
            return;
        }
        m_boundPort = listener.serverPort();
        setReady(QString());
        while (!m_stop)
            listener.waitForNewConnection(Pop3Connection::PollSliceMs);
    }
    // Before it listens the failure is startListening's; after, the log's, and nothing
    // listens any more.
    void runFailed(const QString &reason) override
    {
        if (!m_readySet) {
            setReady(reason);
            return;
        }
        m_server.m_logger.Log(LogKind::Error, LogSource::Pop3, {reason},
                              QStringLiteral("The POP3 listener ended by an error: %s"));
    }

private:
    TPOP3Server &m_server;
    QHostAddress m_address;
    quint16 m_port;
    // A connection that cannot be served (no memory or thread for it) is closed and logged;
    // the listener goes on with the next.
    void acceptGuarded(qintptr descriptor)
    {
        try {
            m_server.acceptConnection(descriptor);
        } catch (...) {
            os::closeDescriptor(descriptor);
            m_server.m_logger.Log(LogKind::Error, LogSource::Pop3, {os::caughtExceptionText()},
                                  QStringLiteral("Cannot serve an accepted connection: %s"));
        }
    }

    void setReady(const QString &failure)
    {
        m_readySet = true;
        m_ready.set_value(failure);
    }

    std::promise<QString> m_ready; // the failure's reason, or empty once listening
    bool m_readySet = false;       // on the listening thread only
    quint16 m_boundPort = 0;
    std::atomic<bool> m_stop{false};
};

TPOP3Server::TPOP3Server(TLocalUsers &users, TLogger &logger)
    : m_users(users)
    , m_logger(logger)
{
    m_logger.LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("Starting..."));
}

TPOP3Server::~TPOP3Server()
{
    Deactivate();
}

void TPOP3Server::SetBinding(const QString &address, quint16 port)
{
    if (Active())
        throw std::logic_error("the POP3 server's binding can change only while it is inactive");
    m_logger.Log(LogKind::Info, LogSource::Pop3, {address, qint64(port)},
                 m_bound ? QStringLiteral("Rebinding to interface(s): %s:%d")
                         : QStringLiteral("Binding to interface(s): %s:%d"));
    m_address = address;
    m_port = port;
    m_bound = true;
}

quint16 TPOP3Server::port() const
{
    return Active() ? m_boundPort : m_port;
}

void TPOP3Server::Activate()
{
    if (Active())
        return;
    const QHostAddress address(m_address);
    if (address.isNull())
        failToListen(QStringLiteral("not an IP address"));
    auto listener = std::make_unique<Pop3ListenerThread>(*this, address, m_port);
    const QString failure = listener->startListening();
    if (!failure.isEmpty())
        failToListen(failure);
    m_boundPort = listener->boundPort();
    m_listener = std::move(listener);
    m_logger.Log(LogKind::Info, LogSource::Pop3, {m_address, qint64(m_boundPort)},
                 QStringLiteral("Listening on %s:%d"));
}

void TPOP3Server::Deactivate()
{
    if (!Active())
        return;
    m_listener.reset(); // no connection is accepted from here on
    m_stopping = true;
    std::vector<std::unique_ptr<Pop3Connection>> connections;
    {
        QMutexLocker locked(&m_mutex);
        connections.swap(m_connections);
    }
    connections.clear(); // each waits for its thread, which sees the stop flag within a slice
    m_stopping = false;
    m_logger.Log(LogKind::Info, LogSource::Pop3, {m_address, qint64(m_boundPort)},
                 QStringLiteral("Stopped listening on %s:%d"));
}

void TPOP3Server::setSettings(const Pop3ServerSettings &settings)
{
    QMutexLocker locked(&m_mutex);
    m_settings = settings;
}

Pop3ServerSettings TPOP3Server::settings() const
{
    QMutexLocker locked(&m_mutex);
    return m_settings;
}

void TPOP3Server::acceptConnection(qintptr descriptor)
{
    int maxConnections = 0;
    {
        QMutexLocker locked(&m_mutex);
        dropFinishedConnections();
        maxConnections = m_settings.maxConnections;
        if (int(m_connections.size()) < maxConnections) {
            // Until its thread runs, nothing owns the descriptor: a throw here leaves it to
            // the caller.
            m_connections.push_back(
                std::make_unique<Pop3Connection>(descriptor, m_settings, m_users, m_logger, m_stopping));
            try {
                m_connections.back()->start();
            } catch (...) {
                m_connections.pop_back();
                throw;
            }
            return;
        }
    }
    refuseConnection(descriptor, maxConnections);
}

void TPOP3Server::refuseConnection(qintptr descriptor, int maxConnections)
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    m_logger.Log(LogKind::Warning, LogSource::Pop3,
                 {peerAddressText(socket.peerAddress()), qint64(socket.peerPort()), qint64(maxConnections)},
                 QStringLiteral("Refused connection from %s:%d: %d connections open already"));
    const QString line = QStringLiteral("-ERR Too many connections");
    m_logger.Log(LogKind::Info, LogSource::Pop3, {}, QStringLiteral("XMIT:") + line);
    socket.write(line.toUtf8() + "\r\n");
    socket.waitForBytesWritten(RefusalWriteMs);
    socket.disconnectFromHost();
}

void TPOP3Server::dropFinishedConnections()
{
    std::erase_if(m_connections, [](const std::unique_ptr<Pop3Connection> &connection) {
        return connection->isFinished();
    });
}

void TPOP3Server::failToListen(const QString &reason) const
{
    const QString message =
        QStringLiteral("Cannot listen on %1:%2: %3").arg(m_address, QString::number(m_port), reason);
    m_logger.Log(LogKind::Error, LogSource::Pop3, {}, message);
    throw Pop3ServerError(message.toStdString());
}

} // namespace proxy
