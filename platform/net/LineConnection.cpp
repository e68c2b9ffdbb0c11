#include "platform/net/LineConnection.h"

#include "platform/os/TcpConnect.h"

#include <QDeadlineTimer>
#include <QSslSocket>

namespace net {

namespace {

// Bytes taken from the socket at a time: enough for many lines, and it bounds what one
// read adds to the splitter when the server has sent a lot.
constexpr qint64 ReadChunkBytes = 64 * 1024;
// What the socket takes in ahead of the reader. Unbounded, a server that sends faster than
// a large message is written to disk would fill memory with it; bounded, the kernel's
// window holds the sender back.
constexpr qint64 SocketBufferBytes = 256 * 1024;
// A wait looks at the stop request this often.
constexpr int WaitSliceMsecs = 100;
// How long reads go on after the stop request was seen: an answer on its way still arrives.
constexpr qint64 StopGraceMsecs = 500;

QString timedOutText(int msecs)
{
    return QStringLiteral("timed out after %1 ms waiting for the server").arg(msecs);
}

// A duration as people read it in a message: whole seconds where it is some.
QString durationText(int msecs)
{
    return msecs % 1000 == 0 ? QStringLiteral("%1 s").arg(msecs / 1000) : QStringLiteral("%1 ms").arg(msecs);
}

int remainingMsecs(const QDeadlineTimer &deadline)
{
    const qint64 remaining = deadline.remainingTime();  // -1: no end
    return remaining < 0 ? WaitSliceMsecs : int(qMin<qint64>(WaitSliceMsecs, remaining));
}

} // namespace

LineConnection::LineConnection(const ConnectionSettings &settings)
    : m_settings(settings)
    , m_splitter(settings.maxLineBytes)
{
}

LineConnection::~LineConnection()
{
    close();
}

void LineConnection::open(const QString &host, quint16 port)
{
    close();
    m_sinceStopSeen.invalidate();
    m_host = host;
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    // Connected here rather than by QTcpSocket::waitForConnected, which cannot be waited in
    // slices that look at the stop request: it drops the attempt when it times out.
    const os::TcpConnection connection = os::connectTcp(host, port, m_settings.connectTimeoutMsecs,
                                                        m_settings.stopRequested, WaitSliceMsecs);
    QString reason;
    switch (connection.status) {
    case os::TcpConnection::Status::Connected:
        m_socket = std::make_unique<QSslSocket>();
        m_socket->setReadBufferSize(SocketBufferBytes);
        if (m_socket->setSocketDescriptor(connection.descriptor)) {
            beginGreeting();
            return;
        }
        reason = m_socket->errorString();
        m_socket.reset();
        os::closeDescriptor(connection.descriptor);
        break;
    case os::TcpConnection::Status::Stopped:
        throw NetError(NetError::Kind::Stopped, QStringLiteral("stopped while connecting to %1").arg(m_peer));
    case os::TcpConnection::Status::TimedOut:
        reason = QStringLiteral("timed out after %1 ms").arg(m_settings.connectTimeoutMsecs);
        break;
    case os::TcpConnection::Status::Failed:
        reason = connection.error;
        break;
    }
    throw NetError(NetError::Kind::ConnectFailed, QStringLiteral("cannot connect to %1: %2").arg(m_peer, reason));
}

// What next takes from the splitter, reading more bytes while it needs them.
template <class Next>
QByteArray LineConnection::readFromSplitter(Next next)
{
    requireOpen();
    m_sending = false;
    QByteArray text;
    for (;;) {
        switch (next(&text)) {
        case LineSplitter::Status::Line:
        case LineSplitter::Status::Piece:
            return text;
        case LineSplitter::Status::LineTooLong:
            fail(NetError::Kind::LineTooLong, lineTooLongText(m_settings.maxLineBytes));
        case LineSplitter::Status::NeedMoreData:
            readMoreBytes();
            break;
        }
    }
}

QByteArray LineConnection::readLine(LineEnd lineEnd)
{
    return readFromSplitter([&](QByteArray *line) { return m_splitter.next(lineEnd, line); });
}

QByteArray LineConnection::readPiece()
{
    return readFromSplitter([&](QByteArray *piece) { return m_splitter.nextPiece(piece); });
}

// Waits for bytes (up to the read time-out) and feeds them to the splitter. Bytes the
// server sent before it closed the connection are still read. The answer's deadline is
// looked at before every piece, so that neither a slow server nor an endless fast one
// holds the reader beyond it.
void LineConnection::readMoreBytes()
{
    checkStop();
    checkAnswerDeadline();
    if (m_socket->bytesAvailable() == 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            fail(NetError::Kind::Closed, QStringLiteral("connection closed by the server"));
        waitForBytes();
    }
    m_splitter.feed(m_socket->read(qMin(m_socket->bytesAvailable(), ReadChunkBytes)));
}

// waitForReadyRead up to the read time-out and the answer's deadline, in slices that look at
// the stop request. Returns once bytes are there to read.
void LineConnection::waitForBytes()
{
    const QDeadlineTimer idle(m_settings.readTimeoutMsecs);
    for (;;) {
        if (m_socket->waitForReadyRead(sliceMsecs(idle)) || m_socket->bytesAvailable() > 0)
            return;
        if (m_socket->error() != QAbstractSocket::SocketTimeoutError
            || m_socket->state() != QAbstractSocket::ConnectedState)
            failBroken();
        if (idle.hasExpired())
            fail(NetError::Kind::TimedOut, timedOutText(m_settings.readTimeoutMsecs));
        checkAnswerDeadline();
        checkStop();
    }
}

// A wait's next slice: short enough to look at the stop request, and ending no later than
// the read time-out and the answer's deadline.
int LineConnection::sliceMsecs(const QDeadlineTimer &idle) const
{
    return qMin(remainingMsecs(idle), remainingMsecs(m_answerDeadline));
}

void LineConnection::beginGreeting()
{
    m_readingGreeting = true;
    m_sending = false;
    m_answerDeadline.setRemainingTime(m_settings.greetingTimeoutMsecs);
}

void LineConnection::beginAnswer()
{
    m_readingGreeting = false;
    m_answerDeadline.setRemainingTime(m_settings.answerDeadlineMsecs);
}

void LineConnection::checkAnswerDeadline()
{
    if (!m_answerDeadline.hasExpired())
        return;
    if (m_readingGreeting)
        fail(NetError::Kind::TimedOut, QStringLiteral("the server sent no greeting within %1")
                                           .arg(durationText(m_settings.greetingTimeoutMsecs)));
    fail(NetError::Kind::DeadlinePassed, QStringLiteral("the server took longer than %1 in all over one answer")
                                             .arg(durationText(m_settings.answerDeadlineMsecs)));
}

void LineConnection::checkStop()
{
    if (!m_settings.stopRequested || !m_settings.stopRequested())
        return;
    if (!m_sinceStopSeen.isValid())
        m_sinceStopSeen.start();
    if (m_sinceStopSeen.hasExpired(StopGraceMsecs))
        fail(NetError::Kind::Stopped, QStringLiteral("stopped while waiting for the server"));
}

void LineConnection::writeLine(QByteArrayView line)
{
    if (line.contains('\r') || line.contains('\n'))
        throw NetError(NetError::Kind::BadLine, QStringLiteral("a line to send holds a line break"));
    requireOpen();
    // The first of the lines sent together starts their answer.
    if (!m_sending)
        beginAnswer();
    m_sending = true;
    const QByteArray bytes = line.toByteArray() + "\r\n";
    if (m_socket->write(bytes) != bytes.size())
        fail(NetError::Kind::SendFailed,
             QStringLiteral("cannot send to %1: %2").arg(m_peer, m_socket->errorString()));
    waitUntilWritten();
}

// waitForBytesWritten up to the read time-out and the answer's deadline, in slices that
// look at the stop request: a server that takes in nothing, or a byte now and then, holds
// the writer no longer than a reader.
void LineConnection::waitUntilWritten()
{
    const QDeadlineTimer idle(m_settings.readTimeoutMsecs);
    while (m_socket->bytesToWrite() > 0) {
        if (m_socket->waitForBytesWritten(sliceMsecs(idle)))
            continue;
        if (m_socket->error() != QAbstractSocket::SocketTimeoutError
            || m_socket->state() != QAbstractSocket::ConnectedState || idle.hasExpired())
            fail(NetError::Kind::SendFailed,
                 QStringLiteral("cannot send to %1: %2").arg(m_peer, m_socket->errorString()));
        checkAnswerDeadline();
        checkStop();
    }
}

void LineConnection::startTls()
{
    requireOpen();
    if (m_splitter.hasUnreadBytes() || m_socket->bytesAvailable() > 0)
        failTls(QStringLiteral("the server sent data before the TLS handshake"));
    m_peerCertificate.reset();
    m_verificationErrors.clear();
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setPeerVerifyName(m_host);
    // Called back from within the waits of the handshake, on this thread.
    QObject::connect(m_socket.get(), &QSslSocket::sslErrors, m_socket.get(),
                     [this](const QList<QSslError> &errors) { judgeCertificate(errors); });
    m_socket->startClientEncryption();
    waitForHandshake();
    // Implicit TLS: the greeting comes after the handshake, and has its whole time then.
    if (m_readingGreeting)
        beginGreeting();
    // Verified without complaint: a pinned certificate must still be the one.
    if (!m_peerCertificate) {
        judgeCertificate({});
        if (!m_verificationErrors.isEmpty())
            failTls(m_verificationErrors.join(QStringLiteral("; ")));
    }
}

// Decides on the peer's certificate: errors a pinned certificate makes up for are ignored,
// so that the handshake goes on; otherwise the handshake ends with the reason kept.
void LineConnection::judgeCertificate(const QList<QSslError> &errors)
{
    const QSslCertificate peer = m_socket->peerCertificate();
    m_peerCertificate = certificateInfo(peer);
    QStringList errorTexts;
    for (const QSslError &error : errors)
        errorTexts.append(error.errorString());
    const CertificateVerdict verdict = certificateVerdict(m_settings.pinnedSha256,
                                                          QByteArray::fromHex(m_peerCertificate->sha256Hex), errorTexts);
    m_verificationErrors.clear();
    if (verdict.accepted)
        m_socket->ignoreSslErrors();
    else
        m_verificationErrors.append(verdict.reason);
}

// waitForEncrypted up to the connect time-out, in slices that look at the stop request.
void LineConnection::waitForHandshake()
{
    const QDeadlineTimer deadline(m_settings.connectTimeoutMsecs);
    while (!m_socket->isEncrypted()) {
        const qint64 remainingMsecs = deadline.remainingTime();
        const int sliceMsecs = int(remainingMsecs < 0 ? WaitSliceMsecs : qMin<qint64>(WaitSliceMsecs, remainingMsecs));
        if (m_socket->waitForEncrypted(sliceMsecs))
            return;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            failTls(m_verificationErrors.isEmpty() ? m_socket->errorString()
                                                   : m_verificationErrors.join(QStringLiteral("; ")));
        if (deadline.hasExpired())
            fail(NetError::Kind::TimedOut,
                 QStringLiteral("the TLS handshake with %1 timed out after %2 ms").arg(m_peer).arg(m_settings.connectTimeoutMsecs));
        checkStop();
    }
}

void LineConnection::failTls(const QString &reason)
{
    const std::optional<CertificateInfo> certificate = m_peerCertificate;
    close();
    QString text = QStringLiteral("no secure connection to %1: %2").arg(m_peer, reason);
    // What a user compares and pins (a setting, an option) to trust a server's own certificate.
    if (certificate)
        text += QStringLiteral(" (its certificate's SHA-256 fingerprint: %1)")
                    .arg(fingerprintText(QByteArray::fromHex(certificate->sha256Hex)));
    NetError error(NetError::Kind::TlsFailed, text);
    error.setCertificate(certificate);
    throw error;
}

bool LineConnection::isEncrypted() const
{
    return m_socket && m_socket->isEncrypted();
}

void LineConnection::close()
{
    m_splitter.reset();
    if (!m_socket)
        return;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_socket.reset();
}

bool LineConnection::isOpen() const
{
    return m_socket != nullptr;
}

void LineConnection::requireOpen() const
{
    if (!m_socket)
        throw NetError(NetError::Kind::Closed, QStringLiteral("not connected to a server"));
}

// The connection broke during a wait: closed by the server, or failed.
void LineConnection::failBroken()
{
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError
        || m_socket->error() == QAbstractSocket::SocketTimeoutError)
        fail(NetError::Kind::Closed, QStringLiteral("connection closed by the server"));
    fail(NetError::Kind::Closed, QStringLiteral("connection to %1 failed: %2").arg(m_peer, m_socket->errorString()));
}

void LineConnection::fail(NetError::Kind kind, const QString &text)
{
    close();
    throw NetError(kind, text);
}

} // namespace net
