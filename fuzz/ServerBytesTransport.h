/*
 * Stands in for a network connection in fuzz targets. All server bytes go into a LineSplitter
 * once, at construction, and each read takes the next line or piece from it. Client code therefore
 * meets the same line cutting and cap as on a real connection. Reads and writes throw NetError
 * Closed until open has been called. Running out of bytes closes the transport and throws, and TLS
 * is refused by closing. Each line the client writes is appended to sent with CR LF.
 */
#pragma once

#include "platform/net/LineSplitter.h"
#include "platform/net/LineTransport.h"
#include "platform/net/NetError.h"

#include <QByteArray>

namespace fuzzing {

// A connection whose server says exactly the given bytes and then closes; what the client
// sends is kept. Lines are cut by the same splitter the real connection uses.
class ServerBytesTransport : public net::LineTransport {
public:
    explicit ServerBytesTransport(QByteArrayView serverBytes, qsizetype maxLineBytes = 1024)
        : m_splitter(maxLineBytes)
    {
        m_splitter.feed(serverBytes);
    }

    void open(const QString &, quint16) override { m_open = true; }
    QByteArray readLine(net::LineEnd lineEnd) override
    {
        requireOpen();
        QByteArray line;
        // Any other status means the fed bytes are used up; since nothing more will ever arrive,
        // that counts as the server closing.
        switch (m_splitter.next(lineEnd, &line)) {
        case net::LineSplitter::Status::Line:
            return line;
        case net::LineSplitter::Status::LineTooLong:
            throw net::NetError(net::NetError::Kind::LineTooLong, QStringLiteral("line too long"));
        default:
            return closedByServer();
        }
    }
    QByteArray readPiece() override
    {
        requireOpen();
        QByteArray piece;
        const auto status = m_splitter.nextPiece(&piece);
        if (status == net::LineSplitter::Status::Line || status == net::LineSplitter::Status::Piece)
            return piece;
        return closedByServer();
    }
    void writeLine(QByteArrayView line) override
    {
        requireOpen();
        // Refused so that one written command can never become two lines in sent.
        if (line.contains('\r') || line.contains('\n'))
            throw net::NetError(net::NetError::Kind::BadLine, QStringLiteral("line break in a command"));
        m_sent += line;
        m_sent += "\r\n";
    }
    void beginAnswer() override {}
    void startTls() override
    {
        close();
        throw net::NetError(net::NetError::Kind::TlsFailed, QStringLiteral("no TLS here"));
    }
    bool isEncrypted() const override { return false; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    const QByteArray &sent() const { return m_sent; }

private:
    void requireOpen() const
    {
        if (!m_open)
            throw net::NetError(net::NetError::Kind::Closed, QStringLiteral("not connected"));
    }
    // Declared to return QByteArray only so the read methods can return its call; it always
    // throws.
    [[noreturn]] QByteArray closedByServer()
    {
        close();
        throw net::NetError(net::NetError::Kind::Closed, QStringLiteral("closed by the server"));
    }

    net::LineSplitter m_splitter;
    QByteArray m_sent;
    bool m_open = false;
};

} // namespace fuzzing
