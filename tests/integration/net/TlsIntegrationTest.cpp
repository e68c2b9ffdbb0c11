/*
 * Runs POP3 and SMTP over TLS against a real Dovecot and aiosmtpd using test certificates. It
 * checks that a pinned certificate lets the login and the mail through, and that an unknown or
 * changed certificate is refused before any login is sent. One Dovecot serves the whole
 * TlsDovecotTest suite and holds carol's two messages. Tests find their own log entries by
 * remembering the log's size before they start. The SMTP tests each start their own server that
 * requires STARTTLS. Failures are checked three ways: by the error kind and text, by the
 * certificate kept for pinning, and by the absence of carol's login in the server log.
 */
#include "desktop/mail/session/TPOP3Send.h"
#include "platform/net/Pop3Client.h"
#include "platform/net/TSMTPSend.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/SmtpServer.h"
#include "integration/support/TestCertificate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace net;
using testsupport::DovecotServer;
using testsupport::SmtpServer;
using testsupport::TestCertificate;
using testsupport::testCertificates;

namespace {

const QString Carol = QStringLiteral("carol");
const QString CarolPassword = QStringLiteral("sea shell");
const QByteArray Message = "Subject: over TLS\r\n\r\nsecret body\r\n";
// Many times what the connection takes in ahead of its reader, in many TLS records.
const QByteArray LargeMessage = "Subject: large over TLS\r\n\r\n" + (QByteArray(78, 'x') + "\r\n").repeated(50000);

// Dereferences the parsed pin without a check, so the test certificate's fingerprint string must
// parse; the result is the raw SHA-256 bytes.
QByteArray pinOf(const TestCertificate &certificate)
{
    return *parseFingerprint(certificate.opensslFingerprint);
}

std::unique_ptr<DovecotServer> startDovecot(const TestCertificate &certificate)
{
    DovecotServer::Options options{{{Carol, CarolPassword}}};
    options.tlsCertificateFile = certificate.certificatePath;
    options.tlsKeyFile = certificate.keyPath;
    // The messages are added in order, so RETR 1 is Message and RETR 2 is LargeMessage.
    auto server = std::make_unique<DovecotServer>(options);
    server->addMessage(Carol, Message);
    server->addMessage(Carol, LargeMessage);
    return server;
}

// One Dovecot with TLS for the suite: its tests only read the mailbox.
class TlsDovecotTest : public ::testing::Test {
protected:
    // The suite owns the server through a raw pointer released from the unique_ptr.
    // TearDownTestSuite deletes it, and the null reset keeps a later suite start from seeing a
    // dangling pointer.
    static void SetUpTestSuite() { s_server = startDovecot(testCertificates().server).release(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    // Pop3Client settings with 10-second connect and read timeouts. A null pin means no
    // certificate is pinned, so only the usual certificate checks can accept the server.
    static Pop3Settings settings(Security security, std::optional<QByteArray> pin)
    {
        Pop3Settings settings;
        settings.security = security;
        settings.connection.connectTimeoutMsecs = 10000;
        settings.connection.readTimeoutMsecs = 10000;
        settings.connection.pinnedSha256 = std::move(pin);
        return settings;
    }

    // Whether Dovecot's log shows a login attempt of the user after the first logBytes of the
    // log: there must be none when the certificate was refused.
    static bool loginAttemptedAfter(qsizetype logBytes)
    {
        // The log is shared by the whole suite, so only the text after the offset the test
        // recorded counts; earlier tests' logins would otherwise match.
        return s_server->log().mid(logBytes).contains(QStringLiteral("user=<carol>"));
    }

    // The desktop's session for carol on the port, with the security mode.
    static void setUp(desktop::TPOP3Send &session, quint16 port, Security security)
    {
        session.Host = s_server->host();
        // The session takes its port as text.
        session.Port = QString::number(port);
        session.Username = Carol;
        session.Password = CarolPassword;
        session.Timeout = 10000;
        session.SecurityMode = security;
    }

    static inline DovecotServer *s_server = nullptr;
};

// implicitPort picks Dovecot's POP3S port, where TLS starts at once, over its plain POP3 port,
// where the session must use STLS.
struct SessionCase {
    const char *name;
    Security security;
    bool implicitPort;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const SessionCase &c, std::ostream *out)
{
    *out << c.name;
}

class TlsSessionTest : public TlsDovecotTest, public ::testing::WithParamInterface<SessionCase> {};

// A pinned self-signed certificate: the session is encrypted, AUTH PLAIN logs in (Dovecot
// offers it once TLS is up) and the messages read back, a large one too.
TEST_P(TlsSessionTest, LogsInAndReadsMail)
{
    const SessionCase &c = GetParam();
    Pop3Client client(settings(c.security, pinOf(testCertificates().server)));
    // Each mode gets the port it needs. Auto is given the plain port, so it must find STLS on its
    // own to end up encrypted.
    client.connectToServer(s_server->host(), c.implicitPort ? s_server->pop3sPort() : s_server->pop3Port());
    EXPECT_TRUE(client.isEncrypted());
    EXPECT_TRUE(client.capabilities().saslMechanism("PLAIN"));
    // The capabilities are read again once TLS is up, so STLS no longer appears.
    EXPECT_FALSE(client.capabilities().stls()) << "CAPA after TLS offers no second STLS";
    client.passwordLogin(Carol, CarolPassword);
    for (const auto &[number, message] : {std::pair{1, Message}, std::pair{2, LargeMessage}}) {
        QByteArray read;
        // retr returns lines with their CRLF and the dot-stuffing removed. Adding CRLF back
        // rebuilds the message exactly, since both stored messages end in CRLF.
        for (const QByteArray &line : client.retr(number, DotStuffing::Remove))
            read += line + "\r\n";
        EXPECT_EQ(read, message) << "message " << number;
    }
    client.quit();
}

// The third lambda turns each case's name into the test's name, for example
// LogsInAndReadsMail/Pop3s.
INSTANTIATE_TEST_SUITE_P(Modes, TlsSessionTest,
                         ::testing::Values(SessionCase{"Pop3s", Security::Tls, true},
                                           SessionCase{"StlsRequired", Security::StartTls, false},
                                           SessionCase{"AutoTakesStls", Security::Auto, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TlsDovecotTest, UnknownSelfSignedCertificateIsRefusedBeforeAnyCommand)
{
    // Recorded before connecting, so loginAttemptedAfter sees only this test's log entries.
    const qsizetype logBytes = s_server->log().size();
    // No pin, so the self-signed server certificate has nothing to accept it.
    Pop3Client client(settings(Security::Tls, std::nullopt));
    try {
        client.connectToServer(s_server->host(), s_server->pop3sPort());
        FAIL() << "connected";
    } catch (const Pop3Error &error) {
        EXPECT_EQ(error.kind(), NetError::Kind::TlsFailed);
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("no secure connection to 127.0.0.1:%1: ").arg(s_server->pop3sPort())))
            << qPrintable(error.text());
        EXPECT_TRUE(error.text().contains(QStringLiteral("self-signed"))) << qPrintable(error.text());
        // The text ends with the fingerprint in the same form as the test certificate's openssl
        // fingerprint, so a user can copy it into the pin setting.
        EXPECT_TRUE(error.text().endsWith(QStringLiteral("(its certificate's SHA-256 fingerprint: %1)")
                                              .arg(QString::fromLatin1(testCertificates().server.opensslFingerprint))))
            << qPrintable(error.text()) << " names the fingerprint to pin, as openssl prints it";
        ASSERT_TRUE(error.certificate().has_value());
        // sha256Hex equals the lower-case hex of the raw pin bytes, as QByteArray::toHex produces.
        EXPECT_EQ(error.certificate()->sha256Hex, pinOf(testCertificates().server).toHex());
        EXPECT_EQ(error.certificate()->subject, QStringLiteral("server test server"));
        EXPECT_LT(error.certificate()->notBefore, error.certificate()->notAfter);
    }
    // The failed handshake leaves the client disconnected and carol's login absent from the log.
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(loginAttemptedAfter(logBytes)) << qPrintable(s_server->log());
}

// Through the desktop's session: STLS, the pin in openssl's form, a password login, mail read.
TEST_F(TlsDovecotTest, SessionLogsInOverStls)
{
    desktop::TPOP3Send session;
    setUp(session, s_server->pop3Port(), Security::StartTls);
    session.AuthType = 1;
    // The pin is given as the openssl form string and parsed by the session itself.
    session.Fingerprint = QString::fromLatin1(testCertificates().server.opensslFingerprint);
    ASSERT_TRUE(session.Login()) << qPrintable(session.ResultString());
    EXPECT_TRUE(session.Encrypted());
    ASSERT_TRUE(session.Retr(1)) << qPrintable(session.ResultString());
    // FullResult holds the message's lines without their line ends.
    EXPECT_EQ(session.FullResult(), (QList<QByteArray>{"Subject: over TLS", "", "secret body"}));
    session.Logout();
}

TEST_F(TlsDovecotTest, SessionNamesHostAndReasonAndKeepsTheCertificate)
{
    desktop::TPOP3Send session;
    // No Fingerprint is set, so the self-signed certificate fails, and the session's result text
    // must carry the reason.
    setUp(session, s_server->pop3sPort(), Security::Tls);
    EXPECT_FALSE(session.Login());
    EXPECT_TRUE(session.ResultString().contains(QStringLiteral("127.0.0.1:%1").arg(s_server->pop3sPort())))
        << qPrintable(session.ResultString());
    EXPECT_TRUE(session.ResultString().contains(QStringLiteral("self-signed"))) << qPrintable(session.ResultString());
    EXPECT_FALSE(session.ResultString().contains(CarolPassword));
    // The refused certificate is kept for the caller even though Login failed.
    ASSERT_TRUE(session.LastCertificate().has_value());
    EXPECT_EQ(session.LastCertificate()->sha256Hex, pinOf(testCertificates().server).toHex());
}

// Dovecot's POP3S port is not 995 here, so "auto" connects in plain text and waits for a
// greeting that a TLS server never sends: the greeting's own time-out ends the wait, with
// what may be why, and nothing of the login is sent.
TEST_F(TlsDovecotTest, AutoOnAnImplicitTlsPortSaysTheServerMayWantTls)
{
    const qsizetype logBytes = s_server->log().size();
    desktop::TPOP3Send session;
    setUp(session, s_server->pop3sPort(), Security::Auto);
    // Without this 1-second wait the test would block for the whole 10-second Timeout; the
    // message's "1 s" comes from this value.
    session.GreetingTimeout = 1000;
    EXPECT_FALSE(session.Login());
    EXPECT_EQ(session.ResultString(),
              QStringLiteral("the server sent no greeting within 1 s; the server may want TLS from the first byte on "
                             "this port: choose the security \"tls\" (--security tls)"));
    EXPECT_FALSE(loginAttemptedAfter(logBytes)) << qPrintable(s_server->log());
}

// The server's certificate changed: the pin of the old one refuses the new one.
TEST(TlsChangedCertificateTest, OldPinRefusesTheNewCertificate)
{
    // A server of its own, started with the changed certificate, while the pin is the old server
    // certificate's.
    const std::unique_ptr<DovecotServer> server = startDovecot(testCertificates().changed);
    Pop3Settings settings;
    settings.security = Security::Tls;
    settings.connection.pinnedSha256 = pinOf(testCertificates().server);
    Pop3Client client(settings);
    try {
        client.connectToServer(server->host(), server->pop3sPort());
        FAIL() << "connected";
    } catch (const Pop3Error &error) {
        EXPECT_EQ(error.kind(), NetError::Kind::TlsFailed);
        // The whole text is fixed here: the reason says the certificate is not the pinned one and
        // names the new certificate's fingerprint.
        EXPECT_EQ(error.text(), QStringLiteral("no secure connection to 127.0.0.1:%1: the certificate is not the one "
                                               "pinned for this account (its certificate's SHA-256 fingerprint: %2)")
                                    .arg(server->pop3sPort())
                                    .arg(QString::fromLatin1(testCertificates().changed.opensslFingerprint)));
        ASSERT_TRUE(error.certificate().has_value());
        EXPECT_EQ(error.certificate()->sha256Hex, pinOf(testCertificates().changed).toHex());
    }
    // A fresh server, so its whole log must lack the login.
    EXPECT_FALSE(server->log().contains(QStringLiteral("user=<carol>"))) << qPrintable(server->log());
}

// aiosmtpd with STARTTLS required and AUTH only after it.
class TlsSmtpTest : public ::testing::Test {
protected:
    // Every SMTP test gets its own server, so messages() holds only that test's mail; AUTH is
    // offered only after STARTTLS.
    void SetUp() override
    {
        SmtpServer::Options options;
        options.tlsCertificateFile = testCertificates().server.certificatePath;
        options.tlsKeyFile = testCertificates().server.keyPath;
        options.requireStartTls = true;
        options.logins = {{QStringLiteral("bob"), QStringLiteral("s3cret Pass")}};
        m_server = std::make_unique<SmtpServer>(options);
        m_smtp.TargetHost = m_server->host();
        m_smtp.TargetPort = m_server->port();
        m_smtp.Timeout = 10000;
        m_smtp.UserName = QStringLiteral("bob");
        m_smtp.Password = QStringLiteral("s3cret Pass");
    }

    std::unique_ptr<SmtpServer> m_server;
    TSMTPSend m_smtp;
};

TEST_F(TlsSmtpTest, StartTlsAndAuthSendTheMessage)
{
    m_smtp.SecurityMode = Security::StartTls;
    // Lower-cased on purpose, so the pin must be accepted in lower case too.
    m_smtp.Fingerprint = QString::fromLatin1(testCertificates().server.opensslFingerprint).toLower();
    ASSERT_TRUE(m_smtp.Login()) << qPrintable(m_smtp.ResultString()) << "\n" << qPrintable(m_server->log());
    // 235 is the reply to a successful AUTH, the last step of Login here.
    EXPECT_EQ(m_smtp.ResultCode(), 235);
    EXPECT_TRUE(m_smtp.Encrypted());
    EXPECT_TRUE(m_smtp.MailFrom(QStringLiteral("bob@example.org"))) << qPrintable(m_smtp.ResultString());
    EXPECT_TRUE(m_smtp.MailTo(QStringLiteral("carol@example.net"))) << qPrintable(m_smtp.ResultString());
    EXPECT_TRUE(m_smtp.MailData(Message)) << qPrintable(m_smtp.ResultString());
    EXPECT_TRUE(m_smtp.Logout());
    const QList<SmtpServer::Message> received = m_server->messages();
    ASSERT_EQ(received.size(), 1) << qPrintable(m_server->log());
    EXPECT_EQ(received[0].login, QStringLiteral("bob"));
    EXPECT_EQ(received[0].content, Message);
}

TEST_F(TlsSmtpTest, UnknownCertificateIsRefused)
{
    // Auto takes the offered STARTTLS and then refuses the unpinned certificate, so no message is
    // sent.
    m_smtp.SecurityMode = Security::Auto;
    EXPECT_FALSE(m_smtp.Login());
    EXPECT_TRUE(m_smtp.ResultString().startsWith(QStringLiteral("no secure connection to 127.0.0.1:%1: ").arg(m_server->port())))
        << qPrintable(m_smtp.ResultString());
    ASSERT_TRUE(m_smtp.LastCertificate().has_value());
    EXPECT_EQ(m_smtp.LastCertificate()->sha256Hex, pinOf(testCertificates().server).toHex());
    EXPECT_TRUE(m_server->messages().isEmpty());
}

} // namespace
