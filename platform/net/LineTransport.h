#pragma once

#include "platform/net/LineSplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace net {

struct ConnectionSettings {
    int connectTimeoutMsecs = 30000;
    // How long a read waits for the next bytes from the server. Without it a stalled server
    // would hold its caller (and a program's exit that waits for it) for ever.
    int readTimeoutMsecs = 60000;
    qsizetype maxLineBytes = DefaultMaxLineBytes;
    // Asked while a read waits for the server (and before it takes more bytes): once it
    // answers true, the read ends with NetError::Kind::Stopped within a fraction of a second,
    // after a short grace so that an answer already on its way (to a QUIT sent on stopping)
    // still arrives. A connect under way ends at once with Kind::Stopped (looking a host name
    // up is not cut short). Empty: reads and connects end only by their time-outs.
    std::function<bool()> stopRequested;
    // The SHA-256 digest (32 bytes) of the one server certificate an account trusts: it is
    // accepted whatever its chain and host name, and any other certificate is refused. None:
    // the certificate must verify against the system's trusted authorities and the host name.
    std::optional<QByteArray> pinnedSha256;
    // How long the whole greeting may take after connecting (after the handshake, for
    // implicit TLS). A server greets at once; one that says nothing is most often one that
    // waits for a TLS handshake the client does not start, and the user should know soon.
    int greetingTimeoutMsecs = DefaultGreetingTimeoutMsecs;
    // How long one answer may take in all, from the command (or the last of the commands sent
    // together) to its last byte: the read time-out alone restarts at every byte, so a server
    // sending one byte a second would hold its caller for ever. Long enough for a large
    // message on a slow line.
    int answerDeadlineMsecs = DefaultAnswerDeadlineMsecs;

    static constexpr int DefaultGreetingTimeoutMsecs = 15 * 1000;
    static constexpr int DefaultAnswerDeadlineMsecs = 10 * 60 * 1000;
};

// A blocking, line-oriented connection to a server, as protocol clients see it. Plain TCP
// or TLS (LineConnection) is one kind; test doubles are others. Every failure throws
// NetError, and after a failure other than NetError::Kind::BadLine the connection is closed.
class LineTransport {
public:
    virtual ~LineTransport() = default;

    // Closes any previous connection, then connects.
    virtual void open(const QString &host, quint16 port) = 0;
    // The next line from the server, waiting for it up to the read time-out.
    //
    // The reads after connecting are the greeting, bound by the greeting time-out; the reads
    // after a line sent (or lines sent one after another) are its answer, bound by the answer
    // deadline (NetError::Kind::DeadlinePassed). beginAnswer() starts the next answer's
    // deadline where answers are read one after another with nothing sent between them.
    virtual QByteArray readLine(LineEnd lineEnd = LineEnd::Strip) = 0;
    // For answers whose lines may be of any length (a message): the next line with its line
    // end as received, or the next piece of a line beyond the line-length cap
    // (LineSplitter::nextPiece).
    virtual QByteArray readPiece() = 0;
    // Sends the line followed by CR LF. A line holding CR or LF is refused before anything
    // is sent, so that no argument can smuggle a second command.
    virtual void writeLine(QByteArrayView line) = 0;
    // The reads from here on belong to a new answer, with a deadline of its own.
    virtual void beginAnswer() = 0;
    // TLS over the open connection: right after open() for implicit TLS, or after the
    // server's go-ahead to STARTTLS/STLS. The server's certificate is verified (see
    // ConnectionSettings::pinnedSha256); a failure is NetError::Kind::TlsFailed, carrying the
    // refused certificate, and closes the connection. Bytes from the server that are still
    // unread are refused the same way: they came before the handshake, unprotected, and must
    // not pass for protected data.
    virtual void startTls() = 0;
    virtual bool isEncrypted() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace net
