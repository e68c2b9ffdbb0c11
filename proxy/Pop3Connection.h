#pragma once

#include "proxy/Accounts.h"
#include "proxy/LogRecord.h"
#include "proxy/Logger.h"
#include "proxy/Pop3ServerSettings.h"
#include "proxy/WorkerThread.h"

#include <QString>

#include <atomic>

class QHostAddress;
class QSslSocket;

namespace proxy {

class Pop3ConnectionLink;
class Pop3Session;

// One client of the POP3 server, served on a thread of its own. The socket is made in that
// thread from the accepted descriptor and used blocking (in clear until STLS, if ever); every wait is cut into short
// slices that look at the server's stop flag, so that deactivating the server ends the
// connection promptly. Logs why the connection ended, then "Disconnected".
class Pop3Connection : public WorkerThread {
public:
    Pop3Connection(qintptr descriptor, const Pop3ServerSettings &settings, TLocalUsers &users,
                   TLogger &logger, const std::atomic<bool> &stopping);
    ~Pop3Connection() override;

    // The longest a wait runs before it looks at the stop flag again.
    static constexpr int PollSliceMs = 100;
    // Overlong lines in a row after which a client is taken for abusive and dropped.
    static constexpr int MaxOverlongLinesInRow = 10;
    // Bad commands in a row (refused, or lines too long) after which a client is dropped, as
    // Dovecot does: a mail client that keeps getting -ERR is lost or probing.
    static constexpr int MaxBadCommandsInRow = 20;

protected:
    void run() override;
    void runFailed(const QString &reason) override;

private:
    struct Ending {
        LogKind kind;
        QString reason;
    };

    Ending serveGuarded(QSslSocket &socket);
    Ending serve(Pop3ConnectionLink &link, Pop3Session &session);
    void logPeer(LogKind kind, const QString &format, const QString &detail = QString());

    qintptr m_descriptor;
    Pop3ServerSettings m_settings;
    TLocalUsers &m_users;
    TLogger &m_logger;
    const std::atomic<bool> &m_stopping;
    QString m_peerAddress;
    int m_peerPort = 0;
};

// The address as a log shows it; an IPv4 peer reached through an IPv6 socket as IPv4.
QString peerAddressText(const QHostAddress &address);

} // namespace proxy
