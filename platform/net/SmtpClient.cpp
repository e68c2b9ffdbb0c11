#include "platform/net/SmtpClient.h"

#include "platform/net/LineConnection.h"
#include "platform/net/SmtpData.h"

namespace net {

namespace {

// The codes a reply must carry (RFC 5321 4.3.2).
constexpr int ServiceReadyCode = 220;
constexpr int StartMailInputCode = 354;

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

SmtpClient::SmtpClient(const ConnectionSettings &settings)
    : SmtpClient(std::make_unique<LineConnection>(settings))
{
}

SmtpClient::SmtpClient(std::unique_ptr<LineTransport> transport)
    : m_transport(std::move(transport))
{
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::connectToServer(const QString &host, quint16 port)
{
    m_lastReply = {};
    asProtocolError<SmtpError>([&] { m_transport->open(host, port); });
    try {
        readReply({}, Expect::Greeting);
    } catch (const SmtpError &) {
        disconnect();
        throw;
    }
}

void SmtpClient::hello(QByteArrayView domain)
{
    try {
        command("EHLO " + domain.toByteArray(), Expect::Positive);
    } catch (const SmtpError &error) {
        if (error.kind() != NetError::Kind::Refused || error.reply().code / 100 != 5)
            throw;
        command("HELO " + domain.toByteArray(), Expect::Positive);
    }
}

void SmtpClient::mailFrom(QByteArrayView address)
{
    command("MAIL FROM:<" + address.toByteArray() + '>', Expect::Positive);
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
    command(".", Expect::Positive);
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
    const int expectedCode = expect == Expect::Greeting       ? ServiceReadyCode
                             : expect == Expect::StartMailInput ? StartMailInputCode
                                                                : 0;
    if (accepted(m_lastReply, expectedCode))
        return;
    const QString what = commandLine.isEmpty() ? QStringLiteral("the connection") : commandName(commandLine);
    throw SmtpError(NetError::Kind::Refused,
                    QStringLiteral("the server refused %1: %2").arg(what, QString::fromUtf8(m_lastReply.lines.last())),
                    m_lastReply);
}

} // namespace net
