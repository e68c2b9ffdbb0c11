#pragma once

#include "platform/net/LineTransport.h"
#include "platform/net/Pop3Capabilities.h"
#include "platform/net/MultiLineParser.h"
#include "platform/net/Pop3Error.h"
#include "platform/net/Pop3Replies.h"
#include "platform/net/Sasl.h"
#include "platform/net/Security.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace net {

struct Pop3Settings {
    ConnectionSettings connection;
    // Cap on a multi-line answer kept in memory, counted as MultiLineParser keeps it (not on
    // one streamed by retr to a sink).
    qsizetype maxAnswerBytes = DefaultMaxAnswerBytes;
    // TLS: Auto is TLS on port 995, otherwise STLS when the server's CAPA offers it. None
    // sends no CAPA on connecting, as a client of RFC 1939 alone.
    Security security = Security::None;
    // Cap on a header (the answer to TOP n 0), counted the same way.
    qsizetype maxHeaderBytes = DefaultMaxHeaderBytes;
};

// A blocking POP3 client (RFC 1939, USER/PASS or APOP login; TLS, STLS of RFC 2595 and SASL
// logins of RFC 5034). Every operation sends one command
// and reads its whole answer, and throws Pop3Error when the answer is an error reply, does
// not follow the protocol or the connection fails; the error's text never holds the
// password. After a transport failure, an answer beyond its cap (TooLarge: reading stops
// at the cap, the rest of the answer may never end) or past its deadline the connection is
// closed; after an error reply or a line of a listing that does not parse it stays usable.
// Lines of multi-line answers may be of any length. Server texts in error texts are
// peerText. Used from one thread at a time, the one that connected.
class Pop3Client {
public:
    explicit Pop3Client(const Pop3Settings &settings = {});
    // For another transport (TLS, a test double); the settings' connection part is then
    // the transport's business.
    explicit Pop3Client(std::unique_ptr<LineTransport> transport, const Pop3Settings &settings = {});
    ~Pop3Client();

    Pop3Client(const Pop3Client &) = delete;
    Pop3Client &operator=(const Pop3Client &) = delete;

    // Closes any previous connection, connects and reads the greeting, which must be
    // positive. Then, as the settings' security says: TLS before the greeting (implicit
    // TLS), or CAPA and, when it lists STLS, STLS, the handshake and CAPA again. A security
    // the server cannot give (no STLS where it is required, a refused certificate, a failed
    // handshake) fails with kind TlsFailed and closes the connection before any login is
    // sent; a TLS failure never falls back to plain text. No greeting within the greeting
    // time-out is TimedOut; without implicit TLS its text says that the server may want TLS
    // from the first byte on that port.
    void connectToServer(const QString &host, quint16 port);
    // Whether the connection is protected by TLS (a caller logs it when it is not).
    bool isEncrypted() const;
    // The answer of the last CAPA: by connectToServer (unless security is None) or capa().
    const Pop3Capabilities &capabilities() const { return m_capabilities; }
    // The greeting's status line.
    QByteArray greeting() const { return m_greeting; }
    // USER, then PASS (user and password are sent as UTF-8).
    void login(const QString &user, const QString &password);
    // The APOP time stamp of the greeting; none when the server offers no APOP login.
    std::optional<QByteArray> apopTimeStamp() const;
    // APOP with the digest of the greeting's time stamp and the password. Without a time
    // stamp nothing is sent and it fails with kind Refused.
    void apop(const QString &user, const QString &password);
    // AUTH PLAIN (RFC 5034) when the last CAPA lists SASL PLAIN, otherwise USER/PASS.
    void passwordLogin(const QString &user, const QString &password);
    // A SASL login: "AUTH mechanism" with the initial response on the same line when it fits
    // the command length of RFC 5034 (255 bytes), otherwise after the server's "+ ". A
    // refusal is kind Refused; its text names AUTH and, for XOAUTH2, the status of the
    // server's error, never the password or token.
    void authenticate(SaslLogin login);

    // CAPA (RFC 2449). A server that refuses it offers nothing beyond RFC 1939 (no SASL, no
    // STLS): the answer is then empty and the connection stays usable. Kept as capabilities().
    Pop3Capabilities capa();

    Pop3Stat stat();
    // LIST: one entry per message not marked deleted, in the server's order.
    QList<Pop3MessageSize> list();
    qint64 list(int number);
    QList<Pop3MessageUid> uidl();
    QByteArray uidl(int number);
    // The header, the empty line after it and the first `lines` lines of the body, kept up
    // to maxAnswerBytes (none: keptAnswerCap).
    QList<QByteArray> top(int number, int lines, DotStuffing dotStuffing,
                          std::optional<qsizetype> maxAnswerBytes = std::nullopt);
    QList<QByteArray> retr(int number, DotStuffing dotStuffing);
    // RETR with the message handed to sink piece by piece as it arrives: no size limit,
    // nothing of it kept here.
    void retr(int number, DotStuffing dotStuffing, const MultiLineParser::PieceSink &sink);
    void dele(int number);
    void rset();
    void noop();
    // QUIT (the server then removes the messages marked deleted), then closes.
    void quit();
    // Closes without QUIT: the server keeps every message.
    void disconnect();
    bool isConnected() const;

    // The status line of the last answer read, positive or not.
    QByteArray lastReply() const { return m_lastReply; }

    // One command with a single-line answer; returns the positive status line's text.
    QByteArray command(QByteArrayView line);
    // One command with a multi-line answer; returns its lines without the terminating ".",
    // kept up to maxAnswerBytes (none: keptAnswerCap).
    QList<QByteArray> multiLineCommand(QByteArrayView line, DotStuffing dotStuffing,
                                       std::optional<qsizetype> maxAnswerBytes = std::nullopt);
    // The cap on the kept answer to a command line: the settings' header cap for TOP n 0,
    // their answer cap for anything else.
    qsizetype keptAnswerCap(QByteArrayView commandLine) const;

private:
    // Sends commands ahead of their answers on this connection and reads them in order.
    friend class Pop3Pipeline;

    void readGreeting(SecurityPlan plan);
    void negotiateSecurity(SecurityPlan plan);
    QByteArray readStatus(QByteArrayView commandLine);
    QByteArray readStatusLine();
    QByteArray statusText(QByteArrayView commandLine);
    void readMultiLineBody(MultiLineParser &parser);
    void send(QByteArrayView line);

    std::unique_ptr<LineTransport> m_transport;
    Pop3Settings m_settings;
    QByteArray m_greeting;
    QByteArray m_lastReply;
    QString m_peer;  // "host:port", for error texts
    Pop3Capabilities m_capabilities;
    // How the lines of the multi-line answer after the last status line end.
    LineBreak m_answerLineBreak = LineBreak::CrLf;
};

} // namespace net
