#include "proxy/Pop3ConnectionLink.h"

#include "proxy/Pop3Connection.h"
#include "proxy/Pop3ServerTls.h"

#include <QDeadlineTimer>
#include <QSslCipher>
#include <QSslSocket>

#include <algorithm>
#include <string>

namespace proxy {

namespace {

constexpr qint64 ReadChunkBytes = 4096;
// A long reply (a message) goes to the socket in parts of this size, each taken by the
// client before the next, so the socket never holds more.
constexpr qsizetype WriteChunkBytes = 64 * 1024;

int sliceOf(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return Pop3Connection::PollSliceMs;
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, Pop3Connection::PollSliceMs));
}

bool stillConnected(const QAbstractSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

// A wait that ran out of its slice is no failure; any other error ends the handshake.
bool failedBeyondTimeOut(const QAbstractSocket &socket)
{
    const QAbstractSocket::SocketError error = socket.error();
    return !stillConnected(socket)
        || (error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::SocketTimeoutError);
}

std::string seconds(int ms)
{
    return std::to_string(ms / 1000) + " s";
}

} // namespace

Pop3ConnectionLink::Pop3ConnectionLink(QSslSocket &socket, const Pop3ServerSettings &settings,
                                       const std::atomic<bool> &stopping)
    : m_socket(socket)
    , m_settings(settings)
    , m_stopping(stopping)
    , m_lines(settings.maxLineBytes)
{
}

Pop3ConnectionLink::Arrival Pop3ConnectionLink::awaitLine(QByteArray &line)
{
    QDeadlineTimer idle(m_settings.idleTimeoutMs);
    for (;;) {
        if (m_stopping)
            return Arrival::Stopping;
        switch (m_lines.next(line)) {
        case Pop3LineAssembler::Result::Line:
            return Arrival::Line;
        case Pop3LineAssembler::Result::Overlong:
            return Arrival::Overlong;
        case Pop3LineAssembler::Result::NeedMore:
            break;
        }
        if (m_socket.bytesAvailable() > 0) {
            m_lines.feed(m_socket.read(ReadChunkBytes));
            continue;
        }
        // Every command received so far is answered: the answers go out before the wait,
        // and the idle time counts from then.
        if (!m_queue.isEmpty()) {
            flush();
            idle.setRemainingTime(m_settings.idleTimeoutMs);
            continue;
        }
        if (!stillConnected(m_socket))
            return Arrival::Closed;
        if (idle.hasExpired())
            return Arrival::Idle;
        if (!m_socket.waitForReadyRead(sliceOf(idle)) && m_socket.error() != QAbstractSocket::SocketTimeoutError
            && m_socket.bytesAvailable() == 0)
            return Arrival::Closed;
    }
}

void Pop3ConnectionLink::send(const QByteArray &bytes)
{
    if (m_queue.size() + bytes.size() > QueueLimitBytes)
        flush();
    if (bytes.size() > QueueLimitBytes)
        writeOut(bytes);
    else
        m_queue += bytes;
}

void Pop3ConnectionLink::flush()
{
    if (m_queue.isEmpty())
        return;
    QByteArray queued;
    queued.swap(m_queue);
    writeOut(queued);
}

void Pop3ConnectionLink::writeOut(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += WriteChunkBytes) {
        const QByteArray chunk = bytes.sliced(at, std::min(WriteChunkBytes, bytes.size() - at));
        if (m_socket.write(chunk) != chunk.size())
            throw Pop3LinkError("cannot send: " + m_socket.errorString().toStdString());
        waitUntilTaken();
    }
}

void Pop3ConnectionLink::waitUntilTaken()
{
    const int idleTimeoutMs = m_settings.idleTimeoutMs;
    QDeadlineTimer deadline(idleTimeoutMs);
    qint64 pending = m_socket.bytesToWrite();
    while (pending > 0) {
        if (m_stopping)
            throw Pop3LinkError("server shutting down");
        if (!stillConnected(m_socket))
            throw Pop3LinkError("cannot send: " + m_socket.errorString().toStdString());
        if (deadline.hasExpired())
            throw Pop3LinkError("client took no data for " + seconds(idleTimeoutMs));
        m_socket.waitForBytesWritten(sliceOf(deadline));
        if (m_socket.bytesToWrite() < pending)
            deadline.setRemainingTime(idleTimeoutMs);
        pending = m_socket.bytesToWrite();
    }
}

Pop3TlsStart Pop3ConnectionLink::startTls()
{
    // Whatever came before the reply to STLS went out cannot be the client's handshake: a
    // command smuggled in behind STLS must not be read as if it had come through TLS.
    Pop3TlsStart started;
    started.discardedBytes = m_lines.discardBuffered() + m_socket.skip(m_socket.bytesAvailable());
    flush();
    m_socket.setSslConfiguration(pop3TlsConfiguration(m_settings.tls));
    m_socket.startServerEncryption();
    waitForHandshake();
    const QSslCipher cipher = m_socket.sessionCipher();
    started.description = cipher.protocolString() + QLatin1Char(' ') + cipher.name();
    return started;
}

void Pop3ConnectionLink::waitForHandshake()
{
    const QDeadlineTimer deadline(m_settings.tlsHandshakeTimeoutMs);
    while (!m_socket.isEncrypted()) {
        if (m_stopping)
            throw Pop3LinkError("server shutting down");
        if (failedBeyondTimeOut(m_socket))
            throw Pop3LinkError("TLS handshake failed: " + m_socket.errorString().toStdString());
        if (deadline.hasExpired())
            throw Pop3LinkError("TLS handshake not done within " + seconds(m_settings.tlsHandshakeTimeoutMs));
        m_socket.waitForEncrypted(sliceOf(deadline));
    }
}

} // namespace proxy
