#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <future>
#include <thread>

class QSslSocket;

namespace nettest {

// A server on loopback that plays a transcript on its own thread, for testing clients
// against exact server behaviour: one connection, or several in a row, each with its own
// transcript (Connections). Steps:
//   "S: text"  send text and CR LF
//   "R: bytes" send the bytes exactly as given
//   "C: text"  the client's next line must be text (compared without its CR LF)
//   "CLOSE"    close the connection (the transcript ends there)
//   "STALL"    send nothing more until the client goes
//   "DRIP: bytes"     send the bytes over and over, one byte at a time with a pause between,
//                     until the client goes (a server that never stops, too slowly to time out)
//   "ENDLESS: text"   send text and CR LF over and over, as fast as the client takes them,
//                     until the client goes (an answer without end)
//   "TLS: certificate key"  the server's side of a TLS handshake, with the PEM files named;
//                     a client that starts none ends the transcript there
// DRIP and ENDLESS give up after a bound (then the transcript goes on), so that a client
// that never goes fails its test rather than hanging it.
// After the last step the server waits for the client to close and notes every line the
// client sent beyond the transcript; then it waits for the next connection, if there is a
// transcript for it.
class ScriptedServer {
public:
    // The transcripts of successive connections, the first connection's first.
    struct Connections {
        QList<QList<QByteArray>> transcripts;
    };

    // How the server's bytes go out: each step in one write, or one byte at a time (each
    // sent on its own, without waiting to be joined with the next), so that a client's
    // reader sees every way its input can be cut.
    enum class Delivery { Whole, ByteByByte };

    explicit ScriptedServer(const QList<QByteArray> &transcript, Delivery delivery = Delivery::Whole);
    explicit ScriptedServer(const Connections &connections, Delivery delivery = Delivery::Whole);
    ~ScriptedServer();

    quint16 port() const { return m_port; }
    // Waits until every transcript is played out and returns every way the client strayed
    // from them (a later connection's prefixed with its number); empty when it followed.
    QStringList finish();
    // Every byte the server sent, once finish() returned.
    qint64 bytesSent() const { return m_bytesSent; }

private:
    void serve(const Connections &connections, Delivery delivery, std::promise<quint16> *port);
    void play(QSslSocket &socket, const QList<QByteArray> &transcript, Delivery delivery, const QString &prefix);

    std::thread m_thread;
    quint16 m_port = 0;
    QStringList m_mismatches;
    qint64 m_bytesSent = 0;
};

} // namespace nettest
