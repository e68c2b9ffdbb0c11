/*
 * Drives a POP3 session over a LineTransport. Each command goes out through send; readStatusLine
 * stores its status line in m_lastReply, and statusText then judges it. A multi-line answer is
 * read piece by piece into a MultiLineParser. readStatusLine also records how the following answer
 * ends its lines, and every parser built for that answer must be given it. connectToServer comes
 * first: it resets the session state, reads the greeting and negotiates TLS, and it closes the
 * connection if any of this fails.
 */
#include "platform/net/Pop3Client.h"

#include "platform/net/LineConnection.h"
#include "platform/net/PeerText.h"
#include "platform/net/Pop3Apop.h"

namespace net {

namespace {

// RFC 5034 4: an AUTH command with its initial response is at most 255 bytes.
constexpr qsizetype MaxAuthCommandBytes = 255;
// A server that keeps sending challenges is not logging us in.
constexpr int MaxSaslChallenges = 8;

// The command's first word: what an error text may name (never an argument, which might
// be the password).
QString commandVerb(QByteArrayView commandLine)
{
    // For "PASS secret" blank is 4 and the verb is "PASS"; a line without a blank is returned
    // whole.
    const qsizetype blank = commandLine.indexOf(' ');
    return QString::fromLatin1(blank < 0 ? commandLine : commandLine.first(blank));
}

QByteArray numbered(const char *verb, int number)
{
    return QByteArray(verb) + ' ' + QByteArray::number(number);
}

} // namespace

Pop3Client::Pop3Client(const Pop3Settings &settings)
    : Pop3Client(std::make_unique<LineConnection>(settings.connection), settings)
{
}

Pop3Client::Pop3Client(std::unique_ptr<LineTransport> transport, const Pop3Settings &settings)
    : m_transport(std::move(transport))
    , m_settings(settings)
{
}

Pop3Client::~Pop3Client() = default;

void Pop3Client::connectToServer(const QString &host, quint16 port)
{
    // Cleared first, so a failure below leaves no greeting or capability list of an earlier
    // session behind.
    m_greeting.clear();
    m_lastReply.clear();
    m_capabilities = {};
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    // Only the resulting ImplicitTls plan starts TLS before anything is read; Plain skips CAPA
    // altogether.
    const SecurityPlan plan = effectiveSecurity(m_settings.security, port, MailProtocol::Pop3);
    // An error thrown while opening or during the handshake escapes before the try below is
    // entered, so the disconnect there does not run for it.
    asProtocolError<Pop3Error>([&] {
        m_transport->open(host, port);
        if (plan == SecurityPlan::ImplicitTls)
            m_transport->startTls();
    });
    try {
        readGreeting(plan);
        negotiateSecurity(plan);
    } catch (const Pop3Error &) {
        // A failed greeting leaves its status line, such as a -ERR greeting, only in m_lastReply;
        // it is copied so that greeting() can still show it.
        if (m_greeting.isEmpty())
            m_greeting = m_lastReply;
        disconnect();
        throw;
    }
}

void Pop3Client::readGreeting(SecurityPlan plan)
{
    try {
        // An empty command line makes statusText name "the connection" in the text of an error
        // reply.
        readStatus({});
    } catch (const Pop3Error &error) {
        // Only a time-out gets a new text, built by missingGreetingText for the plan; refusals and
        // malformed greetings pass on unchanged.
        if (error.kind() != NetError::Kind::TimedOut)
            throw;
        throw Pop3Error(error.kind(), missingGreetingText(error.text(), plan));
    }
    m_greeting = m_lastReply;
}

void Pop3Client::negotiateSecurity(SecurityPlan plan)
{
    if (plan == SecurityPlan::Plain)
        return;
    // Under ImplicitTls TLS is already up, so one CAPA is all that is needed.
    capa();
    if (plan == SecurityPlan::ImplicitTls)
        return;
    // Without STLS the session stays plain unless the plan requires TLS; in that case TlsFailed is
    // thrown, and connectToServer closes the connection before any login is sent.
    if (!m_capabilities.stls()) {
        if (plan == SecurityPlan::StartTlsRequired)
            throw Pop3Error(NetError::Kind::TlsFailed,
                            QStringLiteral("%1 offers no STLS, and the account requires a secure connection").arg(m_peer));
        return;
    }
    // command throws on -ERR, so the handshake starts only once the server has agreed to STLS.
    command("STLS");
    asProtocolError<Pop3Error>([&] { m_transport->startTls(); });
    // What the server listed before TLS may have been changed on the way (RFC 2595 4).
    capa();
}

bool Pop3Client::isEncrypted() const
{
    return m_transport->isEncrypted();
}

void Pop3Client::login(const QString &user, const QString &password)
{
    // PASS is sent only if USER was accepted, because command throws on an error reply.
    command("USER " + user.toUtf8());
    command("PASS " + password.toUtf8());
}

std::optional<QByteArray> Pop3Client::apopTimeStamp() const
{
    return parseApopTimeStamp(m_greeting);
}

void Pop3Client::apop(const QString &user, const QString &password)
{
    const std::optional<QByteArray> timeStamp = apopTimeStamp();
    if (!timeStamp)
        throw Pop3Error(NetError::Kind::Refused, QStringLiteral("the server offers no APOP login"));
    command("APOP " + user.toUtf8() + ' ' + apopDigest(*timeStamp, password));
}

void Pop3Client::passwordLogin(const QString &user, const QString &password)
{
    // The choice rests on the last CAPA; with security None no CAPA was sent, so USER/PASS is used
    // unless capa() was called.
    if (m_capabilities.saslMechanism("PLAIN"))
        authenticate(SaslLogin::plain(user, password));
    else
        login(user, password);
}

void Pop3Client::authenticate(SaslLogin login)
{
    send(login.commandLine(MaxAuthCommandBytes));
    // Each "+" or "+ text" line is a challenge that is answered; the first other line ends the
    // loop and is judged below. challenges counts the answered ones, so eight are answered and the
    // ninth closes the connection and fails.
    for (int challenges = 0;; ++challenges) {
        m_lastReply = readStatusLine();
        if (m_lastReply != "+" && !m_lastReply.startsWith("+ "))
            break;
        if (challenges == MaxSaslChallenges) {
            disconnect();
            throw Pop3Error(NetError::Kind::Malformed, QStringLiteral("the server sent challenge after challenge to AUTH"));
        }
        const QByteArray challenge = m_lastReply.mid(2);
        send(login.answer(challenge));
    }
    try {
        statusText("AUTH");
    } catch (const Pop3Error &error) {
        // A refusal is reworded only when login holds an error text of its own; the server's
        // status line stays attached as serverReply.
        if (error.kind() != NetError::Kind::Refused || login.serverError().isEmpty())
            throw;
        throw Pop3Error(NetError::Kind::Refused,
                        QStringLiteral("%1 login refused: %2")
                            .arg(QString::fromLatin1(login.mechanismName()), login.serverError()),
                        error.serverReply());
    }
}

Pop3Capabilities Pop3Client::capa()
{
    try {
        // Only a refusal is absorbed here and leaves empty capabilities; a malformed answer or a
        // transport failure propagates.
        m_capabilities = Pop3Capabilities::fromLines(multiLineCommand("CAPA", DotStuffing::Remove));
    } catch (const Pop3Error &e) {
        if (e.kind() != NetError::Kind::Refused)
            throw;
        // Replaces, rather than keeps, any capabilities from an earlier CAPA.
        m_capabilities = {};
    }
    return m_capabilities;
}

Pop3Stat Pop3Client::stat()
{
    return parsePop3Stat(command("STAT"));
}

QList<Pop3MessageSize> Pop3Client::list()
{
    QList<Pop3MessageSize> sizes;
    // A line that does not parse fails the whole call, but the connection stays usable because the
    // answer was already read to its end.
    for (const QByteArray &line : multiLineCommand("LIST", DotStuffing::Remove)) {
        const std::optional<Pop3MessageSize> size = parsePop3MessageSize(line);
        if (!size)
            throw Pop3Error(NetError::Kind::Malformed,
                            QStringLiteral("unexpected line in the answer to LIST: %1").arg(peerText(line)));
        sizes.append(*size);
    }
    return sizes;
}

qint64 Pop3Client::list(int number)
{
    // The single-message form answers on its status line, so the +OK text is parsed, and an error
    // quotes the whole status line.
    const QByteArray text = command(numbered("LIST", number));
    const std::optional<Pop3MessageSize> size = parsePop3MessageSize(text);
    if (!size)
        throw Pop3Error(NetError::Kind::Malformed,
                        QStringLiteral("unexpected answer to LIST: %1").arg(peerText(m_lastReply)), m_lastReply);
    return size->sizeBytes;
}

QList<Pop3MessageUid> Pop3Client::uidl()
{
    QList<Pop3MessageUid> uids;
    for (const QByteArray &line : multiLineCommand("UIDL", DotStuffing::Remove)) {
        std::optional<Pop3MessageUid> uid = parsePop3MessageUid(line);
        if (!uid)
            throw Pop3Error(NetError::Kind::Malformed,
                            QStringLiteral("unexpected line in the answer to UIDL: %1").arg(peerText(line)));
        uids.append(std::move(*uid));
    }
    return uids;
}

QByteArray Pop3Client::uidl(int number)
{
    const QByteArray text = command(numbered("UIDL", number));
    const std::optional<Pop3MessageUid> uid = parsePop3MessageUid(text);
    if (!uid)
        throw Pop3Error(NetError::Kind::Malformed,
                        QStringLiteral("unexpected answer to UIDL: %1").arg(peerText(m_lastReply)), m_lastReply);
    return uid->uid;
}

QList<QByteArray> Pop3Client::top(int number, int lines, DotStuffing dotStuffing,
                                  std::optional<qsizetype> maxAnswerBytes)
{
    return multiLineCommand(numbered("TOP", number) + ' ' + QByteArray::number(lines), dotStuffing, maxAnswerBytes);
}

QList<QByteArray> Pop3Client::retr(int number, DotStuffing dotStuffing)
{
    return multiLineCommand(numbered("RETR", number), dotStuffing);
}

void Pop3Client::retr(int number, DotStuffing dotStuffing, const MultiLineParser::PieceSink &sink)
{
    // This parser gets the sink instead of a kept-answer cap.
    command(numbered("RETR", number));
    MultiLineParser parser(dotStuffing, sink, m_settings.connection.maxLineBytes);
    // Must follow command, because m_answerLineBreak was just set from the status line of the
    // RETR.
    parser.setLineBreak(m_answerLineBreak);
    readMultiLineBody(parser);
}

void Pop3Client::dele(int number)
{
    command(numbered("DELE", number));
}

void Pop3Client::rset()
{
    command("RSET");
}

void Pop3Client::noop()
{
    command("NOOP");
}

void Pop3Client::quit()
{
    // The connection is closed whether or not QUIT is accepted, and the error is still passed on.
    try {
        command("QUIT");
    } catch (const Pop3Error &) {
        disconnect();
        throw;
    }
    disconnect();
}

void Pop3Client::disconnect()
{
    m_transport->close();
}

bool Pop3Client::isConnected() const
{
    return m_transport->isOpen();
}

QByteArray Pop3Client::command(QByteArrayView line)
{
    // send clears m_lastReply, so after a failed write lastReply() is empty rather than showing an
    // older answer.
    send(line);
    return readStatus(line);
}

QList<QByteArray> Pop3Client::multiLineCommand(QByteArrayView line, DotStuffing dotStuffing,
                                               std::optional<qsizetype> maxAnswerBytes)
{
    command(line);
    MultiLineParser parser(dotStuffing, m_settings.connection.maxLineBytes,
                           maxAnswerBytes.value_or(keptAnswerCap(line)));
    parser.setLineBreak(m_answerLineBreak);
    readMultiLineBody(parser);
    return parser.takeLines();
}

qsizetype Pop3Client::keptAnswerCap(QByteArrayView commandLine) const
{
    // Only a three-word line TOP n 0, with the verb in any case, gets the header cap: "top 5 0"
    // gets maxHeaderBytes, while "TOP 5 00" and "TOP 5 10" get maxAnswerBytes.
    const QList<QByteArray> words = commandLine.toByteArray().split(' ');
    return words.size() == 3 && words[0].compare("TOP", Qt::CaseInsensitive) == 0 && words[2] == "0"
               ? m_settings.maxHeaderBytes
               : m_settings.maxAnswerBytes;
}

void Pop3Client::send(QByteArrayView line)
{
    m_lastReply.clear();
    asProtocolError<Pop3Error>([&] { m_transport->writeLine(line); });
}

// Reads the status line answering commandLine (the greeting when it is empty) and
// returns its text when it is positive.
QByteArray Pop3Client::readStatus(QByteArrayView commandLine)
{
    m_lastReply = readStatusLine();
    return statusText(commandLine);
}

// The next status line without its line end. A status line may end with a bare LF; the
// multi-line answer after it is then read with LF ending its lines too, since that server
// ends them all so. After CR LF only CR LF ends a line of the answer, so that a lone CR or
// LF in a message reaches the caller as it was sent.
QByteArray Pop3Client::readStatusLine()
{
    QByteArray line = asProtocolError<Pop3Error>([&] { return m_transport->readLine(LineEnd::Keep); });
    // This is decided anew for each status line: "+OK\r\n" gives CrLf and loses two bytes, "+OK\n"
    // gives CrLfOrLf and loses one.
    m_answerLineBreak = line.endsWith("\r\n") ? LineBreak::CrLf : LineBreak::CrLfOrLf;
    if (line.endsWith('\n'))
        line.chop(m_answerLineBreak == LineBreak::CrLf ? 2 : 1);
    return line;
}

// The text of the status line read last when it is positive.
QByteArray Pop3Client::statusText(QByteArrayView commandLine)
{
    // An error reply leaves the connection usable; only an unknown status line closes it, below.
    const Pop3StatusLine status = parsePop3StatusLine(m_lastReply);
    switch (status.kind) {
    case Pop3StatusLine::Kind::Ok:
        return status.text;
    case Pop3StatusLine::Kind::Error: {
        const QString what = commandLine.isEmpty() ? QStringLiteral("the connection") : commandVerb(commandLine);
        // An error reply without text gets a generic text such as "the server refused STAT";
        // otherwise the server's own text is passed through peerText.
        const QString text = status.text.isEmpty() ? QStringLiteral("the server refused %1").arg(what)
                                                   : peerText(status.text);
        throw Pop3Error(NetError::Kind::Refused, text, m_lastReply);
    }
    case Pop3StatusLine::Kind::Unknown:
        break;
    }
    // Whatever the server meant, its answers and our commands no longer pair up.
    disconnect();
    throw Pop3Error(NetError::Kind::Malformed,
                    QStringLiteral("unexpected answer from the server: %1").arg(peerText(m_lastReply)), m_lastReply);
}

void Pop3Client::readMultiLineBody(MultiLineParser &parser)
{
    for (;;) {
        QByteArray piece;
        try {
            piece = m_transport->readPiece();
        } catch (const NetError &error) {
            // The lines parsed before the transport failed travel in the error for a caller that
            // wants what did arrive.
            throw Pop3Error(error.kind(), error.text(), {}, parser.takeLines());
        }
        // Only Done returns and only TooLarge throws; any other status reads another piece, so an
        // answer that never ends keeps reading until the transport fails.
        switch (parser.feed(piece)) {
        case MultiLineParser::Status::Done:
            return;
        case MultiLineParser::Status::TooLarge:
            // The rest of the answer is not read: it may have no end.
            disconnect();
            throw Pop3Error(NetError::Kind::TooLarge, parser.error());
        case MultiLineParser::Status::NeedMoreData:
        case MultiLineParser::Status::Malformed:  // only once the bytes ended, which reads do not tell it
            break;
        }
    }
}

} // namespace net
