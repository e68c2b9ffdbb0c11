#pragma once

#include "proxy/Pop3LineAssembler.h"
#include "proxy/Pop3ServerSettings.h"
#include "proxy/Pop3Session.h"

#include <QByteArray>

#include <atomic>

class QSslSocket;

namespace proxy {

// The blocking socket of one connection as a session sees it: the lines the client sends and
// a queue of replies. A client may send many commands at once (RFC 2449 PIPELINING): each
// line is taken in turn, and the replies queued meanwhile go out in one write before the link
// waits for more, so they stay whole and in order. Memory stays bounded however the client
// reads or writes: the socket buffers little ahead of the line assembler, a long queue is
// written out before more is added, and every write waits until the client has taken it.
//
// Every wait is cut into slices that look at the stop flag; a client has the idle time-out
// to send a line or to take part of a reply.
class Pop3ConnectionLink : public Pop3Link {
public:
    enum class Arrival { Line, Overlong, Closed, Idle, Stopping };

    // The replies queued beyond this many bytes are written out first.
    static constexpr qsizetype QueueLimitBytes = 64 * 1024;

    Pop3ConnectionLink(QSslSocket &socket, const Pop3ServerSettings &settings, const std::atomic<bool> &stopping);

    // The next line into `line`; the queued replies go out before it waits for the client.
    Arrival awaitLine(QByteArray &line);

    void send(const QByteArray &bytes) override;
    void flush() override;
    Pop3TlsStart startTls() override;
    bool stopRequested() const override { return m_stopping; }

private:
    void writeOut(const QByteArray &bytes);
    void waitUntilTaken();
    void waitForHandshake();

    QSslSocket &m_socket;
    const Pop3ServerSettings &m_settings;
    const std::atomic<bool> &m_stopping;
    Pop3LineAssembler m_lines;
    QByteArray m_queue;
};

} // namespace proxy
