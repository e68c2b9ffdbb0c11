#pragma once

#include "platform/net/LineSplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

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
};

// A blocking, line-oriented connection to a server, as protocol clients see it. Plain TCP
// (LineConnection) is one kind; TLS and test doubles are others. Every failure throws
// NetError, and after a failure other than NetError::Kind::BadLine the connection is closed.
class LineTransport {
public:
    virtual ~LineTransport() = default;

    // Closes any previous connection, then connects.
    virtual void open(const QString &host, quint16 port) = 0;
    // The next line from the server, waiting for it up to the read time-out.
    virtual QByteArray readLine(LineEnd lineEnd = LineEnd::Strip) = 0;
    // For answers whose lines may be of any length (a message): the next line with its line
    // end as received, or the next piece of a line beyond the line-length cap
    // (LineSplitter::nextPiece).
    virtual QByteArray readPiece() = 0;
    // Sends the line followed by CR LF. A line holding CR or LF is refused before anything
    // is sent, so that no argument can smuggle a second command.
    virtual void writeLine(QByteArrayView line) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace net
