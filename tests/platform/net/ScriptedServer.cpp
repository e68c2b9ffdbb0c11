/*
 * A loopback server plays scripted transcripts on its own thread so that client tests see exact
 * server behaviour. The constructor starts a thread that runs serve and blocks until serve has
 * published the listening port through a promise. serve accepts the connections one after another
 * and hands each to play, which writes, reads and compares step by step, collecting a text for
 * each deviation. finish and the destructor join the thread, so m_mismatches and m_bytesSent are
 * read only after the thread has stopped writing them. Every wait is a blocking call bounded by
 * ClientWaitMsecs, so the server thread needs no event loop.
 */
#include "ScriptedServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <chrono>
#include <memory>
#include <optional>

namespace nettest {

namespace {

// Long enough for any client under test to answer, short enough that a client that never
// connects or never closes fails the test rather than hanging it.
constexpr int ClientWaitMsecs = 5000;

// Waits, one bounded wait at a time, until a whole line is buffered, and returns nullopt once a
// wait passes with nothing arriving or the client has gone. Every trailing CR and LF is stripped,
// so "CAPA\r\n" becomes "CAPA" for comparison with a "C: " step. Each arriving chunk restarts the
// wait, so a slow client can take longer than one wait overall.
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

// Writes the bytes and waits until they are sent; returns how many went out.
qint64 write(QTcpSocket &socket, QByteArrayView bytes)
{
    // A negative result from write (an error) counts as 0 bytes sent. Otherwise the loop flushes
    // until the buffer is empty or a wait fails because of a timeout or a disconnect.
    const qint64 written = socket.write(bytes.data(), bytes.size());
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(ClientWaitMsecs)) {
    }
    return qMax<qint64>(written, 0);
}

qint64 send(QTcpSocket &socket, const QByteArray &bytes, ScriptedServer::Delivery delivery)
{
    // Whole sends the step in one write. ByteByByte writes and flushes each byte on its own and
    // adds up what each write returned.
    if (delivery == ScriptedServer::Delivery::Whole)
        return write(socket, bytes);
    qint64 sent = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        sent += write(socket, QByteArrayView(bytes).sliced(i, 1));
    return sent;
}

// Only ConnectedState counts, so a socket that is closing already ends DRIP and ENDLESS.
bool clientStays(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

// DRIP: long enough for any deadline under test, short enough to fail a test quickly.
constexpr int DripPauseMsecs = 20;
// At 20 ms per byte, the 500-byte bound ends a step after about 10 seconds plus the time spent in
// writes.
constexpr int DripMaxBytes = 500;

qint64 drip(QTcpSocket &socket, const QByteArray &bytes)
{
    qint64 sent = 0;
    // The isEmpty test sits before the modulo in the condition, so an empty step sends nothing and
    // never divides by zero. The index cycles through the step, so "ab" goes out as a, b, a, b and
    // so on until the client leaves or 500 bytes have gone.
    for (int i = 0; i < DripMaxBytes && clientStays(socket) && !bytes.isEmpty(); ++i) {
        sent += write(socket, QByteArrayView(bytes).sliced(i % bytes.size(), 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(DripPauseMsecs));
    }
    return sent;
}

// ENDLESS: far beyond any cap under test.
constexpr qint64 EndlessMaxBytes = qint64(256) * 1024 * 1024;
constexpr qsizetype EndlessBlockBytes = 64 * 1024;

qint64 sendEndlessly(QTcpSocket &socket, const QByteArray &line)
{
    // The line with its CR LF is repeated to fill about 64 KiB, and at least once. For example, a
    // 6-byte line becomes 8 bytes per copy, 8192 copies, 65536 bytes per write. A line longer than
    // the block is sent one copy at a time.
    const QByteArray block = (line + "\r\n").repeated(qMax<qsizetype>(1, EndlessBlockBytes / (line.size() + 2)));
    qint64 sent = 0;
    // Ends too once the client has taken nothing for a while.
    while (sent < EndlessMaxBytes && clientStays(socket) && socket.bytesToWrite() == 0)
        sent += write(socket, block);
    return sent;
}

// The server's side of a handshake with the certificate and key of the step's two paths.
bool acceptTls(QSslSocket &socket, const QByteArray &paths)
{
    // The two paths are split on single blanks, so neither path can contain a blank. Any other
    // number of words, or a file that will not open, fails the step before a handshake is started.
    const QList<QByteArray> files = paths.split(' ');
    if (files.size() != 2)
        return false;
    QFile certificate(QString::fromUtf8(files[0]));
    QFile key(QString::fromUtf8(files[1]));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    socket.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
    // The key is read as an elliptic-curve key in PEM form.
    socket.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    socket.startServerEncryption();
    // This returns false when the client starts no handshake within the wait, and play then
    // abandons the rest of the transcript.
    return socket.waitForEncrypted(ClientWaitMsecs);
}

// Every connection is taken as a QSslSocket, which is plain TCP until a TLS step.
class TlsCapableServer : public QTcpServer {
protected:
    // Taking every connection as a QSslSocket lets serve static_cast the pending connection and
    // still switch it to TLS later. A descriptor the socket cannot adopt is deleted and never
    // offered.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

} // namespace

// A single transcript becomes a Connections value with exactly one connection.
ScriptedServer::ScriptedServer(const QList<QByteArray> &transcript, Delivery delivery)
    : ScriptedServer(Connections{{transcript}}, delivery)
{
}

ScriptedServer::ScriptedServer(const Connections &connections, Delivery delivery)
{
    std::promise<quint16> port;
    std::future<quint16> portKnown = port.get_future();
    // The lambda copies the connections, so the caller's list may go away. The promise is captured
    // by reference, which holds because this constructor waits in get() until serve has set the
    // value, and serve does not use it afterwards.
    m_thread = std::thread([this, connections, delivery, &port] { serve(connections, delivery, &port); });
    // Blocking here guarantees that port() is valid as soon as the object is constructed and that
    // the server is already listening.
    m_port = portKnown.get();
}

// A std::thread that is destroyed while still joinable calls std::terminate, so the destructor
// waits for the remaining transcripts to play out.
ScriptedServer::~ScriptedServer()
{
    if (m_thread.joinable())
        m_thread.join();
}

// Joining first makes the list and bytesSent final. A second call finds the thread already joined
// and returns the same list.
QStringList ScriptedServer::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_mismatches;
}

void ScriptedServer::serve(const Connections &connections, Delivery delivery, std::promise<quint16> *port)
{
    TlsCapableServer server;
    // Port 0 lets the system choose a free loopback port, and serverPort reports which one was
    // chosen.
    server.listen(QHostAddress::LocalHost, 0);
    port->set_value(server.serverPort());
    for (qsizetype i = 0; i < connections.transcripts.size(); ++i) {
        // The first connection's messages carry no prefix, so a single-connection test sees plain
        // texts. The second connection's messages start with "connection 2: ", and so on.
        const QString prefix = i == 0 ? QString() : QStringLiteral("connection %1: ").arg(i + 1);
        // A connection that never arrives is recorded, and no later transcript is played.
        if (!server.waitForNewConnection(ClientWaitMsecs)) {
            m_mismatches.append(prefix + QStringLiteral("no client connected"));
            return;
        }
        std::unique_ptr<QSslSocket> socket(static_cast<QSslSocket *>(server.nextPendingConnection()));
        // Removing the server as parent leaves the unique_ptr as the only owner, which deletes the
        // socket at the end of each connection.
        socket->setParent(nullptr);
        // Turning off send coalescing makes each one-byte write go out on its own instead of being
        // joined with the next.
        if (delivery == Delivery::ByteByByte)
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        play(*socket, connections.transcripts[i], delivery, prefix);
    }
}

void ScriptedServer::play(QSslSocket &socket, const QList<QByteArray> &transcript, Delivery delivery,
                          const QString &prefix)
{
    for (const QByteArray &step : transcript) {
        if (step.startsWith("S: ")) {
            // "S: " adds CR LF, while "R: " sends its bytes exactly as written, which lets a step
            // put several lines, or no line end, into one write.
            m_bytesSent += send(socket, step.mid(3) + "\r\n", delivery);
        } else if (step.startsWith("R: ")) {
            m_bytesSent += send(socket, step.mid(3), delivery);
        } else if (step.startsWith("DRIP: ")) {
            m_bytesSent += drip(socket, step.mid(6));
        } else if (step.startsWith("ENDLESS: ")) {
            m_bytesSent += sendEndlessly(socket, step.mid(9));
        } else if (step.startsWith("TLS: ")) {
            // A failed handshake ends this connection without the trailing checks, since the
            // transcript cannot go on.
            if (!acceptTls(socket, step.mid(5))) {
                m_mismatches.append(prefix + QStringLiteral("no TLS handshake: %1").arg(socket.errorString()));
                return;
            }
        } else if (step.startsWith("C: ")) {
            const std::optional<QByteArray> line = readClientLine(socket);
            // An empty optional never equals a QByteArray, so a client that sent nothing is
            // reported as "nothing" rather than as an empty line.
            if (line != step.mid(3))
                m_mismatches.append(prefix
                                    + QStringLiteral("expected \"%1\", client sent %2")
                                          .arg(QString::fromUtf8(step.mid(3)),
                                               line ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(*line))
                                                    : QStringLiteral("nothing")));
        } else if (step == "CLOSE") {
            // CLOSE returns before the trailing checks, so lines the client sends afterwards are
            // not noted.
            socket.disconnectFromHost();
            return;
        } else if (step == "STALL") {
            // STALL only leaves the loop, so the trailing checks below still wait for the client
            // to go.
            break;
        } else {
            // An unknown step is recorded, and the transcript continues with the next step.
            m_mismatches.append(prefix + QStringLiteral("bad transcript step \"%1\"").arg(QString::fromUtf8(step)));
        }
    }
    // Reading continues until the client closes or stays silent for a whole wait, and every line
    // received on the way is recorded as an extra.
    while (const std::optional<QByteArray> line = readClientLine(socket))
        m_mismatches.append(prefix
                            + QStringLiteral("client sent \"%1\" beyond the transcript").arg(QString::fromUtf8(*line)));
    // A client still connected after that silence is reported as one that did not close.
    if (socket.state() == QAbstractSocket::ConnectedState)
        m_mismatches.append(prefix + QStringLiteral("client did not close the connection"));
}

} // namespace nettest
