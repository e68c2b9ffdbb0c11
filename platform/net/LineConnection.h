#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/NetError.h"

#include <QElapsedTimer>

#include <memory>

class QTcpSocket;

namespace net {

// A line transport over a plain TCP socket in blocking mode. The socket is created by
// open() in the calling thread, and the connection is then used from that thread only; no
// event loop is needed.
class LineConnection final : public LineTransport {
public:
    explicit LineConnection(const ConnectionSettings &settings = {});
    ~LineConnection() override;

    void open(const QString &host, quint16 port) override;
    QByteArray readLine(LineEnd lineEnd = LineEnd::Strip) override;
    QByteArray readPiece() override;
    void writeLine(QByteArrayView line) override;
    void close() override;
    bool isOpen() const override;

private:
    void requireOpen() const;
    template <class Next> QByteArray readFromSplitter(Next next);
    void readMoreBytes();
    bool waitForBytes();
    void checkStop();
    [[noreturn]] void fail(NetError::Kind kind, const QString &text);

    ConnectionSettings m_settings;
    std::unique_ptr<QTcpSocket> m_socket;
    LineSplitter m_splitter;
    QString m_peer;  // "host:port", for error texts
    QElapsedTimer m_sinceStopSeen;  // valid once a wait of this connection saw the stop request
};

} // namespace net
