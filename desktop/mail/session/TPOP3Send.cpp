/*
 * Carries out the single POP3 operations of a session: reading the port setting, logging in, and
 * sending one-line and multi-line commands. Every operation runs its exchange with the server
 * inside exchange(), which turns success or any exception into the bool result and ResultString,
 * and a network failure also into LastCertificate. client() throws a Closed error when no
 * connection exists, so operations after Logout or a failed Login fail through that same path.
 * Login clears the previous state and checks every setting before it creates a client and
 * connects.
 */
#include "desktop/mail/session/TPOP3Send.h"

#include "desktop/mail/session/SessionFailure.h"
#include "platform/net/PeerText.h"
#include "platform/net/Pop3Client.h"

#include <limits>

namespace desktop {

namespace {

// The port a POP3 server listens on (RFC 1939).
constexpr quint16 Pop3ServicePort = 110;

// Builds "VERB n", e.g. numbered("RETR", 3) gives "RETR 3".
QByteArray numbered(const char *verb, int number)
{
    return QByteArray(verb) + ' ' + QByteArray::number(number);
}

} // namespace

// "pop3" is matched before the digit check. The five-character limit keeps toInt within int range,
// and the digit loop rejects signs: " 995 " gives 995, "-1" and "0" give none, and "65536" passes
// the digits but fails the range check.
std::optional<quint16> pop3PortNumber(const QString &port)
{
    const QString text = port.trimmed();
    if (text.compare(QLatin1String("pop3"), Qt::CaseInsensitive) == 0)
        return Pop3ServicePort;
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int number = text.toInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    return quint16(number);
}

TPOP3Send::TPOP3Send() = default;

TPOP3Send::~TPOP3Send() = default;

// Runs one exchange with the server and turns its outcome into the operation's result.
template <class Step>
bool TPOP3Send::exchange(Step step)
{
    // Pop3Error is caught before NetError so that its text goes through sessionFailureText. A
    // plain std::exception leaves LastCertificate as it was.
    try {
        step();
        m_resultString = net::peerText(client().lastReply());
        return true;
    } catch (const net::Pop3Error &error) {
        m_resultString = sessionFailureText(error);
        m_lastCertificate = error.certificate();
    } catch (const net::NetError &error) {
        m_resultString = error.text();
        m_lastCertificate = error.certificate();
    } catch (const std::exception &error) {
        m_resultString = QString::fromLocal8Bit(error.what());
    }
    return false;
}

net::Pop3Client &TPOP3Send::client()
{
    if (!m_client)
        throw net::NetError(net::NetError::Kind::Closed, notConnectedText());
    return *m_client;
}

bool TPOP3Send::singleLine(const QByteArray &command)
{
    return exchange([&] { client().command(command); });
}

bool TPOP3Send::multiLine(const QByteArray &command)
{
    // Cleared first, so an operation that fails before any line arrives never shows the previous
    // answer's lines.
    m_fullResult.clear();
    return exchange([&] {
        try {
            m_fullResult = client().multiLineCommand(command, net::DotStuffing::Remove);
        } catch (const net::Pop3Error &error) {
            // The lines that arrived are kept even though the operation fails. A TooLarge error is
            // thrown again with a text that names the command and the cap.
            m_fullResult = error.partialLines();
            if (error.kind() == net::NetError::Kind::TooLarge)
                throw net::Pop3Error(error.kind(), answerTooLargeText(command, MaxAnswerBytes));
            throw;
        }
    });
}

bool TPOP3Send::Login()
{
    m_statCount = 0;
    m_statSize = 0;
    // The old connection is dropped before any setting is checked, so a Login rejected here leaves
    // the session unconnected. The pipelining answer is also forgotten, so it is asked again after
    // this login.
    m_client.reset();
    m_serverPipelines.reset();
    m_lastCertificate.reset();
    const std::optional<quint16> port = pop3PortNumber(Port);
    if (!port) {
        m_resultString = QStringLiteral("\"%1\" is not a port").arg(Port);
        return false;
    }
    // Checked even when Auth is OAuth2, although AuthType is not used then.
    if (AuthType < 0 || AuthType > 2) {
        m_resultString = QStringLiteral("%1 is not an AuthType").arg(AuthType);
        return false;
    }
    net::Pop3Settings settings;
    if (!Fingerprint.trimmed().isEmpty()) {
        settings.connection.pinnedSha256 = net::parseFingerprint(Fingerprint.toLatin1());
        if (!settings.connection.pinnedSha256) {
            m_resultString = QStringLiteral("\"%1\" is not a SHA-256 fingerprint").arg(Fingerprint);
            return false;
        }
    }
    if (Auth == AuthMethod::OAuth2 && !AccessToken) {
        m_resultString = QStringLiteral("no access token for the OAuth2 login");
        return false;
    }
    settings.security = SecurityMode;
    settings.maxAnswerBytes = MaxAnswerBytes;
    settings.connection.connectTimeoutMsecs = Timeout;
    settings.connection.readTimeoutMsecs = Timeout;
    settings.connection.greetingTimeoutMsecs = GreetingTimeout;
    settings.connection.answerDeadlineMsecs = AnswerDeadline;
    settings.connection.stopRequested = m_stopRequested;
    m_client = std::make_unique<net::Pop3Client>(settings);
    return exchange([&] {
        m_client->connectToServer(Host, *port);
        // Runs after the TLS set-up and before any part of the login is sent. A refusal closes the
        // connection and fails Login with a TlsFailed error.
        if (SecurityCheck) {
            if (const QString refusal = SecurityCheck(m_client->isEncrypted()); !refusal.isEmpty()) {
                m_client->disconnect();
                throw net::Pop3Error(net::NetError::Kind::TlsFailed, refusal);
            }
        }
        authenticate();
    });
}

void TPOP3Send::authenticate()
{
    if (Auth == AuthMethod::OAuth2)
        m_client->authenticate(net::SaslLogin::xoauth2(Username, AccessToken()));
    else
        passwordLogin();
}

void TPOP3Send::passwordLogin()
{
    if (AuthType == 2) {
        m_client->apop(Username, Password);
        return;
    }
    // Mode 0 tries APOP only when the greeting has a time stamp. Only a Refused answer falls back
    // to USER/PASS; any other error fails the login.
    if (AuthType == 0 && m_client->apopTimeStamp()) {
        try {
            m_client->apop(Username, Password);
            return;
        } catch (const net::Pop3Error &error) {
            if (error.kind() != net::NetError::Kind::Refused)
                throw;
        }
    }
    m_client->passwordLogin(Username, Password);
}

bool TPOP3Send::Encrypted() const
{
    return m_client && m_client->isEncrypted();
}

bool TPOP3Send::Connected() const
{
    return m_client && m_client->isConnected();
}

void TPOP3Send::Logout()
{
    // The client is dropped even when QUIT fails, so Connected() is false after any Logout.
    m_quitAccepted = exchange([&] { client().quit(); });
    m_client.reset();
}

bool TPOP3Send::Reset()
{
    return singleLine("RSET");
}

bool TPOP3Send::NoOp()
{
    return singleLine("NOOP");
}

bool TPOP3Send::Stat()
{
    return exchange([&] { takeStat(client().command("STAT")); });
}

void TPOP3Send::takeStat(QByteArrayView positiveText)
{
    const net::Pop3Stat stat = net::parsePop3Stat(positiveText);
    // The count is clamped to int, e.g. 3000000000 messages become 2147483647, while the size
    // keeps its 64-bit value.
    m_statCount = int(qMin<qint64>(stat.count, std::numeric_limits<int>::max()));
    m_statSize = stat.sizeBytes;
}

bool TPOP3Send::List(int number)
{
    // Number 0 asks for the whole listing as a multi-line answer.
    return number == 0 ? multiLine("LIST") : singleLine(numbered("LIST", number));
}

bool TPOP3Send::Retr(int number)
{
    return multiLine(numbered("RETR", number));
}

bool TPOP3Send::Dele(int number)
{
    return singleLine(numbered("DELE", number));
}

bool TPOP3Send::Uidl(int number)
{
    return number == 0 ? multiLine("UIDL") : singleLine(numbered("UIDL", number));
}

} // namespace desktop
