#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/NetError.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>
#include <optional>

class QSslError;
class QSslSocket;

namespace net {

// A line transport over a TCP socket in blocking mode, plain text until startTls() puts TLS
// over it (QSslSocket: the system's trusted authorities and the host name, or the pinned
// certificate). The socket is created by open() in the calling thread, and the connection is
// then used from that thread only; no event loop is needed.
class LineConnection final : public LineTransport {
public:
    explicit LineConnection(const ConnectionSettings &settings = {});
    ~LineConnection() override;

    void open(const QString &host, quint16 port) override;
    QByteArray readLine(LineEnd lineEnd = LineEnd::Strip) override;
    QByteArray readPiece() override;
    void writeLine(QByteArrayView line) override;
    void beginAnswer() override;
    void startTls() override;
    bool isEncrypted() const override;
    void close() override;
    bool isOpen() const override;

private:
    void waitForHandshake();
    void judgeCertificate(const QList<QSslError> &errors);
    [[noreturn]] void failTls(const QString &reason);
    void requireOpen() const;
    template <class Next> QByteArray readFromSplitter(Next next);
    void readMoreBytes();
    void waitForBytes();
    void waitUntilWritten();
    int sliceMsecs(const QDeadlineTimer &idle) const;
    void beginGreeting();
    void checkAnswerDeadline();
    void checkStop();
    [[noreturn]] void failBroken();
    [[noreturn]] void fail(NetError::Kind kind, const QString &text);

    ConnectionSettings m_settings;
    std::unique_ptr<QSslSocket> m_socket;
    LineSplitter m_splitter;
    QString m_host;
    QString m_peer;  // "host:port", for error texts
    // Of the handshake under way: the peer's certificate and why its verification failed.
    std::optional<CertificateInfo> m_peerCertificate;
    QStringList m_verificationErrors;
    QElapsedTimer m_sinceStopSeen;  // valid once a wait of this connection saw the stop request
    // The answer being read: the greeting or the answer to what was sent last, and when it
    // must be done.
    bool m_readingGreeting = false;
    QDeadlineTimer m_answerDeadline{QDeadlineTimer::Forever};
    bool m_sending = false;  // the last call sent a line: a line sent next belongs to the same answer
};

} // namespace net
