#pragma once

#include "proxy/Accounts.h"
#include "proxy/Logger.h"
#include "proxy/Pop3ServerSettings.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace proxy {

class Pop3Connection;
class Pop3ListenerThread;

// The server cannot listen on its binding; the message names the address and port, why,
// and for the usual causes what to change.
class Pop3ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The proxy's local POP3 server: listens on a thread of its own and serves every accepted
// connection on a thread of its own (Pop3Connection). Every socket is used blocking, so the
// server needs no event loop.
//
// Threads: SetBinding, setSettings, Activate, Deactivate and the destructor belong to the
// one thread that owns the server (the main window's). The listening thread adds
// connections; m_mutex guards the connection list and the settings between the two. The
// users list and the logger are the caller's and must outlive the server.
class TPOP3Server {
public:
    static constexpr quint16 DefaultPort = DefaultPop3Port;

    TPOP3Server(TLocalUsers &users, TLogger &logger);
    ~TPOP3Server();
    TPOP3Server(const TPOP3Server &) = delete;
    TPOP3Server &operator=(const TPOP3Server &) = delete;

    // Replaces the binding; only while inactive (throws std::logic_error otherwise). Without
    // a call the server listens on 127.0.0.1, DefaultPort.
    void SetBinding(const QString &address, quint16 port);
    QString address() const { return m_address; }
    // While active the port actually bound (a binding to port 0 gets a free one), otherwise
    // the binding's port.
    quint16 port() const;

    // Starts listening; throws Pop3ServerError naming the address and port when it cannot.
    // Does nothing when already active.
    void Activate();
    // Stops listening, ends every open connection and waits for their threads; their
    // mailbox locks are freed and nothing they marked is deleted.
    void Deactivate();
    bool Active() const { return m_listener != nullptr; }

    void setSettings(const Pop3ServerSettings &settings);
    Pop3ServerSettings settings() const;

private:
    friend class Pop3ListenerThread;

    // Called on the listening thread for every accepted connection.
    void acceptConnection(qintptr descriptor);
    void refuseConnection(qintptr descriptor, int maxConnections);
    void dropFinishedConnections();
    [[noreturn]] void failToListen(const QString &reason) const;

    TLocalUsers &m_users;
    TLogger &m_logger;
    QString m_address = QStringLiteral("127.0.0.1");
    quint16 m_port = DefaultPort;
    bool m_bound = false;
    quint16 m_boundPort = 0;
    std::unique_ptr<Pop3ListenerThread> m_listener;
    std::atomic<bool> m_stopping{false};

    mutable QMutex m_mutex;
    Pop3ServerSettings m_settings;
    std::vector<std::unique_ptr<Pop3Connection>> m_connections;
};

} // namespace proxy
