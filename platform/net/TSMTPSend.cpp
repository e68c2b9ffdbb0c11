/*
 * Wraps SmtpClient for callers that want booleans: each operation runs one step through exchange,
 * which catches every exception and copies the reply, or the error's text when no reply came, into
 * the result fields. Login builds connection settings from the public fields, replaces any earlier
 * client and runs greeting, hello and login. The other operations need that client; before Login
 * or after Logout client() throws a Closed error, which exchange turns into false. Logout drops
 * the client whatever QUIT returned.
 */
#include "platform/net/TSMTPSend.h"

#include "platform/net/PeerText.h"
#include "platform/net/SmtpClient.h"

#include <QHostInfo>

namespace net {

namespace {

constexpr int HighestPort = 65535;

} // namespace

TSMTPSend::TSMTPSend() = default;

TSMTPSend::~TSMTPSend() = default;

// Runs one exchange with the server and turns its outcome into the operation's results.
template <class Step>
bool TSMTPSend::exchange(Step step)
{
    auto takeReply = [this](const SmtpReply &reply) {
        m_resultCode = reply.code;
        m_fullResult = reply.lines;
        // An empty reply leaves an empty string rather than reading past the list.
        m_resultString = reply.lines.isEmpty() ? QString() : peerText(reply.lines.last());
    };
    try {
        step();
        takeReply(m_client->lastReply());
        return true;
    } catch (const SmtpError &error) {
        takeReply(error.reply());
        // A refusal keeps the server's last line; an error without a whole reply, such as a
        // time-out, shows the error's own text instead.
        if (error.reply().lines.isEmpty())
            m_resultString = error.text();
        m_lastCertificate = error.certificate();
    } catch (const NetError &error) {
        takeReply({});
        m_resultString = error.text();
        m_lastCertificate = error.certificate();
    } catch (const std::exception &error) {
        // AccessToken could give no token: no login.
        takeReply({});
        m_resultString = QString::fromUtf8(error.what());
    }
    return false;
}

SmtpClient &TSMTPSend::client()
{
    if (!m_client)
        throw NetError(NetError::Kind::Closed, QStringLiteral("not connected to a server"));
    return *m_client;
}

QByteArray TSMTPSend::helloDomain() const
{
    // An empty SystemName falls back to the host name, and an empty host name to "localhost", so
    // EHLO always names something.
    const QString name = SystemName.isEmpty() ? QHostInfo::localHostName() : SystemName;
    return name.isEmpty() ? QByteArrayLiteral("localhost") : name.toUtf8();
}

bool TSMTPSend::fail(const QString &reason)
{
    // Used for settings rejected before any exchange: no reply, so code 0 and no lines.
    m_resultCode = 0;
    m_fullResult.clear();
    m_resultString = reason;
    return false;
}

bool TSMTPSend::Login()
{
    // The earlier client and refused certificate go before the settings are checked, so a rejected
    // setting leaves no client at all.
    m_client.reset();
    m_lastCertificate.reset();
    // Checked here because the quint16 cast below would turn 65536 into 0.
    if (TargetPort < 1 || TargetPort > HighestPort)
        return fail(QStringLiteral("%1 is not a port").arg(TargetPort));
    ConnectionSettings settings;
    if (!Fingerprint.trimmed().isEmpty()) {
        // A fingerprint that does not parse fails Login instead of falling back to the system's
        // authorities.
        settings.pinnedSha256 = parseFingerprint(Fingerprint.toLatin1());
        if (!settings.pinnedSha256)
            return fail(QStringLiteral("\"%1\" is not a SHA-256 fingerprint").arg(Fingerprint));
    }
    settings.connectTimeoutMsecs = Timeout;
    settings.readTimeoutMsecs = Timeout;
    settings.greetingTimeoutMsecs = GreetingTimeout;
    settings.answerDeadlineMsecs = AnswerDeadline;
    settings.stopRequested = m_stopRequested;
    m_client = std::make_unique<SmtpClient>(settings, SecurityMode);
    return exchange([&] { logIn(); });
}

void TSMTPSend::logIn()
{
    m_client->connectToServer(TargetHost, quint16(TargetPort));
    m_client->hello(helloDomain());
    // No user name, or no AUTH in the EHLO reply (none after HELO), sends no login, and Login
    // still succeeds.
    if (UserName.isEmpty() || !m_client->extensions().auth())
        return;
    // Asked before AccessToken is called, so no token is fetched for a login that would be refused
    // for lack of TLS.
    m_client->requireProtectedLogin();
    if (AccessToken)
        m_client->authenticate(SaslLogin::xoauth2(UserName, AccessToken()));
    else
        m_client->passwordLogin(UserName, Password);
}

bool TSMTPSend::Encrypted() const
{
    return m_client && m_client->isEncrypted();
}

bool TSMTPSend::MailFrom(const QString &address)
{
    return exchange([&] { client().mailFrom(address.toUtf8()); });
}

bool TSMTPSend::MailTo(const QString &address)
{
    return exchange([&] { client().rcptTo(address.toUtf8()); });
}

bool TSMTPSend::MailData(const QByteArray &message)
{
    return exchange([&] { client().data(message); });
}

bool TSMTPSend::Logout()
{
    const bool done = exchange([&] { client().quit(); });
    m_client.reset();
    return done;
}

} // namespace net
