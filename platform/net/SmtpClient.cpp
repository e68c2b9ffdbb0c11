#include "platform/net/SmtpClient.h"

#include "platform/net/LineConnection.h"
#include "platform/net/PeerText.h"
#include "platform/net/SmtpData.h"

namespace net {

namespace {

// The codes a reply must carry (RFC 5321 4.3.2).
constexpr int ServiceReadyCode = 220;
constexpr int StartMailInputCode = 354;
constexpr int AuthenticatedCode = 235;
constexpr int AuthChallengeCode = 334;
// RFC 5321 4.5.3.1.4: a command line, CR LF included, is at most 512 bytes.
constexpr qsizetype MaxCommandBytes = 510;
// A server that keeps sending challenges is not logging us in.
constexpr int MaxSaslChallenges = 8;

// What an error text names: the command's first word, or its words up to the colon for
// "MAIL FROM:" and "RCPT TO:"; the "." that ends a message is the message.
QString commandName(QByteArrayView commandLine)
{
    if (commandLine == ".")
        return QStringLiteral("the message");
    const qsizetype colon = commandLine.indexOf(':');
    const qsizetype blank = commandLine.indexOf(' ');
    const qsizetype end = colon >= 0 ? colon : blank;
    return QString::fromLatin1(end < 0 ? commandLine : commandLine.first(end));
}

bool accepted(const SmtpReply &reply, int expectedCode)
{
    return expectedCode ? reply.code == expectedCode : reply.isPositive();
}

} // namespace

SmtpClient::SmtpClient(const ConnectionSettings &settings, Security security)
    : SmtpClient(std::make_unique<LineConnection>(settings), security)
{
}

SmtpClient::SmtpClient(std::unique_ptr<LineTransport> transport, Security security)
    : m_transport(std::move(transport))
    , m_security(security)
{
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::connectToServer(const QString &host, quint16 port)
{
    m_lastReply = {};
    m_extensions = {};
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    m_plan = effectiveSecurity(m_security, port, MailProtocol::Smtp);
    asProtocolError<SmtpError>([&] {
        m_transport->open(host, port);
        if (m_plan == SecurityPlan::ImplicitTls)
            m_transport->startTls();
    });
    m_transactionOpen = false;
    try {
        readReply({}, Expect::ServiceReady);
    } catch (const SmtpError &error) {
        disconnect();
        if (error.kind() != NetError::Kind::TimedOut)
            throw;
        throw SmtpError(error.kind(), missingGreetingText(error.text(), m_plan));
    }
}

void SmtpClient::hello(QByteArrayView domain)
{
    ehloOrHelo(domain);
    if (m_plan == SecurityPlan::Plain || m_plan == SecurityPlan::ImplicitTls)
        return;
    if (m_extensions.startTls()) {
        startTls(domain);
        return;
    }
    if (m_plan == SecurityPlan::StartTlsRequired) {
        disconnect();
        throw SmtpError(NetError::Kind::TlsFailed,
                        QStringLiteral("%1 offers no STARTTLS, and the account requires a secure connection").arg(m_peer));
    }
}

void SmtpClient::ehloOrHelo(QByteArrayView domain)
{
    m_extensions = {};
    try {
        command("EHLO " + domain.toByteArray(), Expect::Positive);
        m_extensions = SmtpExtensions::fromEhloReply(m_lastReply);
    } catch (const SmtpError &error) {
        if (error.kind() != NetError::Kind::Refused || error.reply().code / 100 != 5)
            throw;
        command("HELO " + domain.toByteArray(), Expect::Positive);
    }
}

// STARTTLS, the handshake, and EHLO again: what the server offered before TLS may have been
// changed on the way (RFC 3207 4.2).
void SmtpClient::startTls(QByteArrayView domain)
{
    command("STARTTLS", Expect::ServiceReady);
    asProtocolError<SmtpError>([&] { m_transport->startTls(); });
    ehloOrHelo(domain);
}

bool SmtpClient::isEncrypted() const
{
    return m_transport->isEncrypted();
}

void SmtpClient::passwordLogin(const QString &user, const QString &password)
{
    if (m_extensions.authMechanism("PLAIN"))
        authenticate(SaslLogin::plain(user, password));
    else if (m_extensions.authMechanism("LOGIN"))
        authenticate(SaslLogin::login(user, password));
    else
        throw SmtpError(NetError::Kind::Refused, QStringLiteral("%1 offers neither AUTH PLAIN nor AUTH LOGIN").arg(m_peer));
}

void SmtpClient::requireProtectedLogin()
{
    // A man in the middle has only to strike STARTTLS from the EHLO reply for "auto" to go
    // on in plain text: the login goes out so only where the user chose no encryption.
    if (isEncrypted() || m_security == Security::None)
        return;
    disconnect();
    throw SmtpError(NetError::Kind::TlsFailed,
                    QStringLiteral("%1 offers no STARTTLS: the login is not sent over a connection that is not "
                                   "encrypted (only with the SMTP security \"none\")")
                        .arg(m_peer));
}

void SmtpClient::authenticate(SaslLogin login)
{
    requireProtectedLogin();
    send(login.commandLine(MaxCommandBytes));
    readWholeReply();
    for (int challenges = 0; m_lastReply.code == AuthChallengeCode; ++challenges) {
        if (challenges == MaxSaslChallenges) {
            disconnect();
            throw SmtpError(NetError::Kind::Malformed, QStringLiteral("the server sent challenge after challenge to AUTH"));
        }
        const QByteArray challenge = m_lastReply.lines.last().mid(4);
        send(login.answer(challenge));
        readWholeReply();
    }
    try {
        check("AUTH", Expect::Authenticated);
    } catch (const SmtpError &error) {
        if (login.serverError().isEmpty())
            throw;
        throw SmtpError(NetError::Kind::Refused,
                        QStringLiteral("%1 login refused: %2")
                            .arg(QString::fromLatin1(login.mechanismName()), login.serverError()),
                        error.reply());
    }
}

void SmtpClient::mailFrom(QByteArrayView address)
{
    // The server still holds the sender and recipients of the last one, and would refuse a
    // second MAIL inside it ("nested MAIL command").
    if (m_transactionOpen)
        rset();
    command("MAIL FROM:<" + address.toByteArray() + '>', Expect::Positive);
    m_transactionOpen = true;
}

void SmtpClient::rcptTo(QByteArrayView address)
{
    command("RCPT TO:<" + address.toByteArray() + '>', Expect::Positive);
}

void SmtpClient::data(QByteArrayView message)
{
    command("DATA", Expect::StartMailInput);
    for (const QByteArray &line : smtpDataLines(message))
        send(line);
    // The "." ends the transaction, whatever the server answers to it.
    m_transactionOpen = false;
    command(".", Expect::Positive);
}

void SmtpClient::rset()
{
    command("RSET", Expect::Positive);
    m_transactionOpen = false;
}

void SmtpClient::quit()
{
    try {
        command("QUIT", Expect::Positive);
    } catch (const SmtpError &) {
        disconnect();
        throw;
    }
    disconnect();
}

void SmtpClient::disconnect()
{
    m_transport->close();
}

bool SmtpClient::isConnected() const
{
    return m_transport->isOpen();
}

void SmtpClient::command(QByteArrayView line, Expect expect)
{
    send(line);
    readReply(line, expect);
}

void SmtpClient::send(QByteArrayView line)
{
    m_lastReply = {};
    asProtocolError<SmtpError>([&] { m_transport->writeLine(line); });
}

// Reads the reply to commandLine (the greeting when it is empty) and throws unless it is the
// one expected.
void SmtpClient::readReply(QByteArrayView commandLine, Expect expect)
{
    readWholeReply();
    check(commandLine, expect);
}

void SmtpClient::readWholeReply()
{
    SmtpReplyParser parser;
    for (;;) {
        const QByteArray piece = asProtocolError<SmtpError>([&] { return m_transport->readPiece(); });
        const SmtpReplyParser::Status status = parser.feed(piece);
        if (status == SmtpReplyParser::Status::NeedMoreData)
            continue;
        if (status != SmtpReplyParser::Status::Done) {
            disconnect();
            throw SmtpError(status == SmtpReplyParser::Status::TooLarge ? NetError::Kind::TooLarge
                                                                        : NetError::Kind::Malformed,
                            parser.error());
        }
        break;
    }
    m_lastReply = parser.reply();
}

// Throws unless the last reply is the one expected.
void SmtpClient::check(QByteArrayView commandLine, Expect expect)
{
    const int expectedCode = expect == Expect::ServiceReady         ? ServiceReadyCode
                             : expect == Expect::StartMailInput ? StartMailInputCode
                             : expect == Expect::Authenticated  ? AuthenticatedCode
                                                                : 0;
    if (accepted(m_lastReply, expectedCode))
        return;
    const QString what = commandLine.isEmpty() ? QStringLiteral("the connection") : commandName(commandLine);
    throw SmtpError(NetError::Kind::Refused,
                    QStringLiteral("the server refused %1: %2").arg(what, peerText(m_lastReply.lines.last())),
                    m_lastReply);
}

} // namespace net
