/*
 * Integration tests of how accounts with TLS settings receive and process mail against a real
 * Dovecot POP3 server and an SMTP test server, both serving the shared test certificate.
 * SecureAccountsTest starts a Dovecot with that certificate and key for a single user.
 * addSecureAccount stores an account's security mode and pinned fingerprint through postAccount,
 * and logins counts the server log's login lines for that user. A parameterised suite checks which
 * combinations of mode, port and pin log in. The remaining tests cover an unreadable stored
 * security value, a process run over STLS with an SMTP header copy over STARTTLS and AUTH, an
 * untrusted SMTP certificate, and plain sessions, where the "not encrypted" line must appear only
 * under auto.
 */
#include "desktop/mail/AccountTest.h"
#include "desktop/mail/ProcessTestSupport.h"
#include "desktop/mail/SmtpOutgoingMail.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/SmtpServer.h"
#include "integration/support/TestCertificate.h"
#include "platform/net/TlsCertificate.h"

#include <QTemporaryDir>

using desktop::ProcessRun;
using desktop::ReceiveRun;
using testsupport::DovecotServer;
using testsupport::SmtpServer;
using testsupport::TestCertificate;
using testsupport::testCertificates;
using testsupport::storedPin;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Password = QStringLiteral("open sesame");
// One small message whose subject "special offer" is what the Offers categories below match.
const QByteArray Advert = "From: shop@example.com\r\nTo: alice@example.org\r\nSubject: special offer\r\n\r\nBuy\r\n";
// The entry the receive run writes below the login when an automatic session stays plain; tests
// compare it exactly, so it must match the program's text.
const QString Unencrypted = QStringLiteral("Not encrypted: the server offers no STLS");

// Port picks which of the Dovecot server's two ports an account uses.
enum class Port { Pop3, Pop3s };
// Pin indexes the pins array in LogsInOnlyToTheServerItTrusts, so its order must stay None,
// Server, Changed.
enum class Pin { None, Server, Changed };

// One parameterised receive case: name becomes the gtest name suffix, security is the stored mode,
// and loggedIn says whether the login must succeed.
struct SecureCase {
    const char *name;
    QString security;
    Port port;
    Pin pin;
    bool loggedIn;
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const SecureCase &c, std::ostream *os)
{
    *os << c.name;
}

// Dovecot with TLS (STLS and POP3S) and aiosmtpd with STARTTLS and AUTH, both on the
// self-signed certificate.
class SecureAccountsTest : public processtest::ProcessFixture {
protected:
    // The server is built after the fixture's own SetUp; STLS and POP3S both use the test
    // certificate that the pins are computed from.
    void SetUp() override
    {
        processtest::ProcessFixture::SetUp();
        DovecotServer::Options options{{{Alice, Password}}};
        options.tlsCertificateFile = testCertificates().server.certificatePath;
        options.tlsKeyFile = testCertificates().server.keyPath;
        server = std::make_unique<DovecotServer>(options);
    }

    // Adds the account with addAccount and then overwrites its security and fingerprint fields; an
    // empty pin means no stored fingerprint.
    qint64 addSecureAccount(const QString &security, quint16 port, const QString &pin)
    {
        const qint64 id = addAccount(QStringLiteral("Secure"), server->host(), port, Alice, Password);
        dm->postAccount(id, {{QStringLiteral("security"), security}, {QStringLiteral("fingerprint"), pin}});
        return id;
    }

    // Counts Dovecot's "Login: user=<alice>" lines, so 0 means the server recorded no login for
    // Alice.
    int logins() const { return int(server->log().count(QStringLiteral("Login: user=<%1>").arg(Alice))); }

    std::unique_ptr<DovecotServer> server;
};

class SecureReceiveTest : public SecureAccountsTest, public ::testing::WithParamInterface<SecureCase> {};

TEST_P(SecureReceiveTest, LogsInOnlyToTheServerItTrusts)
{
    const SecureCase &c = GetParam();
    server->addMessage(Alice, Advert);
    // Indexed by int(c.pin): no pin, the pin of the certificate actually served, and the pin of a
    // different certificate.
    const QString pins[] = {QString(), storedPin(testCertificates().server), storedPin(testCertificates().changed)};
    // Pop3s cases connect to the implicit-TLS port; the others connect to the plain port, where
    // STLS may be negotiated.
    addSecureAccount(c.security, c.port == Port::Pop3s ? server->pop3sPort() : server->pop3Port(), pins[int(c.pin)]);

    receivetest::RecordingListener listener;
    // A refused account still lets the run complete; the refusal appears in the details of its
    // login entry.
    ASSERT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    const QString loginEntry = QStringLiteral("Login alice@127.0.0.1");
    ASSERT_TRUE(listener.entries.contains(loginEntry)) << listener.entries.join(u'\n').toStdString();
    EXPECT_FALSE(listener.entries.contains(Unencrypted)) << "every case here is encrypted or refused";
    if (c.loggedIn) {
        EXPECT_EQ(listener.rows.size(), 1);
        // A successful login leaves no detail under its entry.
        EXPECT_FALSE(listener.details.contains(loginEntry)) << listener.details.value(loginEntry).toStdString();
        EXPECT_EQ(logins(), 1);
    } else {
        // The detail of a refused login must name both the host and the certificate.
        const QString why = listener.details.value(loginEntry);
        EXPECT_TRUE(why.contains(QStringLiteral("127.0.0.1"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << why.toStdString();
        EXPECT_TRUE(listener.rows.isEmpty());
        EXPECT_EQ(logins(), 0) << "no login is sent to a server that is not trusted";
        // No "auth failed" in the log shows that the client refused before sending credentials,
        // rather than the server rejecting them.
        EXPECT_FALSE(server->log().contains(QStringLiteral("auth failed"))) << server->log().toStdString();
    }
}

// The last argument names each instantiation after SecureCase::name. With the served certificate's
// pin, accounts log in over POP3S or STLS, including auto on the plain port that offers STLS; with
// no pin, or with the changed certificate's pin, the self-signed certificate is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecureReceiveTest,
    ::testing::Values(SecureCase{"pop3s_pinned", "tls", Port::Pop3s, Pin::Server, true},
                      SecureCase{"stls_pinned", "starttls", Port::Pop3, Pin::Server, true},
                      SecureCase{"auto_on_995_style_port_pinned", "tls", Port::Pop3s, Pin::Server, true},
                      SecureCase{"auto_offered_stls_pinned", "auto", Port::Pop3, Pin::Server, true},
                      SecureCase{"self_signed_unpinned", "starttls", Port::Pop3, Pin::None, false},
                      SecureCase{"pop3s_unpinned", "tls", Port::Pop3s, Pin::None, false},
                      SecureCase{"changed_certificate", "auto", Port::Pop3, Pin::Changed, false}),
    [](const ::testing::TestParamInfo<SecureCase> &info) { return std::string(info.param.name); });

TEST_F(SecureAccountsTest, AnUnreadableStoredSecurityIsTheLoginsErrorAndNothingIsSent)
{
    // "ssl3" is not one of the accepted modes, so the login fails with a message listing them, and
    // the server sees no login.
    addSecureAccount(QStringLiteral("ssl3"), server->pop3Port(), QString());
    receivetest::RecordingListener listener;
    ASSERT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(listener.details.value(QStringLiteral("Login alice@127.0.0.1")),
              QStringLiteral("the stored security \"ssl3\" is none of auto, none, starttls, tls"));
    EXPECT_EQ(logins(), 0);
}

// The process run over POP3 with STLS and the header copy of an action-4
// row over SMTP with STARTTLS and AUTH, both pinned.
TEST_F(SecureAccountsTest, ProcessRunDeletesOverStlsAndMailsTheHeaderCopyOverStartTlsWithAuth)
{
    // STARTTLS is required and Alice's login is configured, so the copy can only be sent after the
    // upgrade and AUTH.
    SmtpServer::Options smtpOptions;
    smtpOptions.tlsCertificateFile = testCertificates().server.certificatePath;
    smtpOptions.tlsKeyFile = testCertificates().server.keyPath;
    smtpOptions.requireStartTls = true;
    smtpOptions.logins = {{Alice, Password}};
    SmtpServer smtp(smtpOptions);

    server->addMessage(Alice, Advert);
    const qint64 id =
        addSecureAccount(QStringLiteral("starttls"), server->pop3Port(), storedPin(testCertificates().server));
    // The SMTP settings carry the same pin as POP3, because both servers present the same
    // certificate.
    dm->postAccount(id, {{QStringLiteral("smtp_host"), smtp.host()},
                         {QStringLiteral("smtp_host_port"), smtp.port()},
                         {QStringLiteral("smtp_security"), QStringLiteral("starttls")},
                         {QStringLiteral("smtp_fingerprint"), storedPin(testCertificates().server)}});
    // Turns the advert into an action-4 row, which the process run deletes after mailing its
    // header copy.
    addCategory(QStringLiteral("Offers"), filter::ActionKillSendHeader, QString::number(receivetest::FieldSubject),
                receivetest::RuleContains, QStringLiteral("special offer"));
    receivetest::RecordingListener received;
    desktop::ReceiveDataAdapter data(*dm);
    received.data = &data;
    // The data adapter makes the receive run write its rows into the boxes that the process run
    // reads.
    ASSERT_EQ(receive(received), ReceiveRun::Outcome::Completed);
    ASSERT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #1").arg(id)}) << received.reports.join(u'\n').toStdString();

    // From here on, realMail points at this local SMTP client with a 10000 timeout.
    desktop::SmtpOutgoingMail outgoing(10000);
    realMail = &outgoing;
    processtest::RecordingListener listener;
    ASSERT_EQ(process(listener), ProcessRun::Outcome::Completed);
    // An empty details map and an empty mailbox mean the deletion over STLS succeeded.
    EXPECT_TRUE(listener.details.isEmpty()) << listener.details.first().toStdString();
    EXPECT_EQ(server->messageCount(Alice), 0);
    const QList<SmtpServer::Message> sent = smtp.messages();
    ASSERT_EQ(sent.size(), 1) << smtp.log().toStdString();
    // The SMTP server records which AUTH login sent the message, which proves that AUTH ran.
    EXPECT_EQ(sent.first().login, Alice);
    EXPECT_TRUE(sent.first().content.contains("X-Sorvex: Filtered"));
}

// Uses SmtpOutgoingMail directly on a MailAccount that has no SMTP fingerprint: connect must fail,
// and the reply must carry the certificate it saw, whose SHA-256 hex equals the stored pin form of
// the server certificate.
TEST_F(SecureAccountsTest, AHeaderCopyToAnUntrustedSmtpServerIsNotSentAndNamesTheHost)
{
    SmtpServer::Options smtpOptions;
    smtpOptions.tlsCertificateFile = testCertificates().server.certificatePath;
    smtpOptions.tlsKeyFile = testCertificates().server.keyPath;
    smtpOptions.logins = {{Alice, Password}};
    SmtpServer smtp(smtpOptions);
    desktop::MailAccount account;
    account.login = Alice;
    account.password = Password;
    account.smtpHost = smtp.host();
    account.smtpPort = smtp.port();
    desktop::SmtpOutgoingMail outgoing(10000);
    desktop::MailReply reply;
    EXPECT_FALSE(outgoing.connect(desktop::smtpServerOf(account, {}), {}, reply));
    EXPECT_TRUE(reply.text.contains(QStringLiteral("127.0.0.1"))) << reply.text.toStdString();
    ASSERT_TRUE(reply.certificate);
    EXPECT_EQ(reply.certificate->sha256Hex, storedPin(testCertificates().server).toLatin1());
    EXPECT_TRUE(smtp.messages().isEmpty());
}

// A server without TLS: an automatic account logs in in plain text and the log says so,
// below the login; an account set to "none" chose it and gets no such line.
TEST_F(SecureAccountsTest, AnAutomaticSessionWithoutStlsIsLoggedBelowTheLogin)
{
    // A second Dovecot built without certificate options, so the session cannot be upgraded.
    DovecotServer plain(DovecotServer::Options{{{Alice, Password}}});
    const qint64 id = addAccount(QStringLiteral("Plain"), plain.host(), plain.pop3Port(), Alice, Password);
    dm->postAccount(id, {{QStringLiteral("security"), QStringLiteral("auto")}});
    receivetest::RecordingListener listener;
    ASSERT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    // The whole entry list: the unencrypted line comes right after the login entry and before the
    // two listing entries.
    EXPECT_EQ(listener.entries, (QStringList{"Receiving \"ann\" identity mail", "", "Login alice@127.0.0.1",
                                             Unencrypted, "Status Information", "Message Size Listing", "Logout", "",
                                             "Done"}));

    // The same account receives again, now set to none; the absent line shows that choosing plain
    // text is not reported.
    dm->postAccount(id, {{QStringLiteral("security"), QStringLiteral("none")}});
    receivetest::RecordingListener chosen;
    ASSERT_EQ(receive(chosen), ReceiveRun::Outcome::Completed);
    EXPECT_FALSE(chosen.entries.contains(Unencrypted));
}

} // namespace

namespace {

// The SMTP counterpart of Unencrypted, written below the entry of each mail whose SMTP connection
// stayed plain.
const QString UnencryptedSmtp = QStringLiteral("Not encrypted: the SMTP server offers no STARTTLS");

// saysUnencrypted is whether the line is expected for this smtpSecurity value.
struct PlainSmtpCase {
    const char *name;
    QString smtpSecurity;
    bool saysUnencrypted;
};

void PrintTo(const PlainSmtpCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlainSmtpTest : public SecureAccountsTest, public ::testing::WithParamInterface<PlainSmtpCase> {};

// aiosmtpd without STARTTLS and without AUTH: the mail goes in plain text, with no login.
// Under "auto" the process run says so below the entry of each mail whose connection stayed
// plain (the header copy's and the delivery failure's), and the account test in its SMTP
// line; an account set to "none" chose plain text and gets no such line.
TEST_P(PlainSmtpTest, AnAutomaticConnectionWithoutStartTlsIsLogged)
{
    const PlainSmtpCase &c = GetParam();
    SmtpServer smtp(SmtpServer::Options{});
    DovecotServer plain(DovecotServer::Options{{{Alice, Password}}});
    plain.addMessage(Alice, Advert);
    // A second message for the Bounces category, whose action sends an error message; together
    // with the header copy, that makes two SMTP mails.
    plain.addMessage(Alice, "From: bulk@example.net\r\nTo: alice@example.org\r\nSubject: bounce me\r\n\r\nHi\r\n");
    const qint64 id = addAccount(QStringLiteral("Plain"), plain.host(), plain.pop3Port(), Alice, Password);
    dm->postAccount(id, {{QStringLiteral("smtp_host"), smtp.host()},
                         {QStringLiteral("smtp_host_port"), smtp.port()},
                         {QStringLiteral("smtp_security"), c.smtpSecurity}});
    addCategory(QStringLiteral("Offers"), filter::ActionKillSendHeader, QString::number(receivetest::FieldSubject),
                receivetest::RuleContains, QStringLiteral("special offer"));
    addCategory(QStringLiteral("Bounces"), filter::ActionKillAfterError, QString::number(receivetest::FieldSubject),
                receivetest::RuleContains, QStringLiteral("bounce me"));
    receivetest::RecordingListener received;
    desktop::ReceiveDataAdapter data(*dm);
    received.data = &data;
    ASSERT_EQ(receive(received), ReceiveRun::Outcome::Completed);
    // One DelBox row per category: the advert and the bounce message.
    ASSERT_EQ(dm->cdsDelBox.rowCount(), 2) << received.reports.join(u'\n').toStdString();

    desktop::SmtpOutgoingMail outgoing(10000);
    realMail = &outgoing;
    processtest::RecordingListener listener;
    ASSERT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_TRUE(listener.details.isEmpty()) << listener.details.values().join('\n').toStdString();
    // Both the header copy and the error message reach the SMTP server, and both POP3 messages are
    // deleted.
    EXPECT_EQ(smtp.messages().size(), 2) << smtp.log().toStdString();
    EXPECT_EQ(plain.messageCount(Alice), 0);
    const QStringList &entries = listener.entries;
    const qsizetype copy = entries.indexOf(QStringLiteral("Sending header of the message"));
    const qsizetype failure = entries.indexOf(QStringLiteral("Sending error message"));
    ASSERT_GE(copy, 0) << entries.join('\n').toStdString();
    ASSERT_GE(failure, 0) << entries.join('\n').toStdString();
    // Under auto there are two lines, each directly after its own mail's entry. QList::value past
    // the end returns an empty string, so a missing line fails the comparison instead of crashing.
    EXPECT_EQ(entries.count(UnencryptedSmtp), c.saysUnencrypted ? 2 : 0) << entries.join('\n').toStdString();
    EXPECT_EQ(entries.value(copy + 1) == UnencryptedSmtp, c.saysUnencrypted) << entries.join('\n').toStdString();
    EXPECT_EQ(entries.value(failure + 1) == UnencryptedSmtp, c.saysUnencrypted) << entries.join('\n').toStdString();

    desktop::SmtpOutgoingMail mail(10000);
    // The account test reads the stored account back through its logged account row, and uses a
    // fresh SMTP client.
    const desktop::AccountTestResult test = desktop::testAccount(desktop::readMailAccount(*dm, dm->loggedAccountRow(id)),
                                                                 mail, desktop::accountTestTexts(nullptr));
    // section(..., 1) keeps everything after the first CRLF, so the SMTP line must be the last
    // one; under auto it carries the unencrypted note in parentheses.
    EXPECT_EQ(test.text.section(QStringLiteral("\r\n"), 1),
              c.saysUnencrypted ? QStringLiteral("TEST SMTP SERVER OK (%1)").arg(UnencryptedSmtp)
                                : QStringLiteral("TEST SMTP SERVER OK"));
}

// Both cases share one server setup and differ only in the stored smtp_security.
INSTANTIATE_TEST_SUITE_P(Security, PlainSmtpTest,
                         ::testing::Values(PlainSmtpCase{"auto", QStringLiteral("auto"), true},
                                           PlainSmtpCase{"none", QStringLiteral("none"), false}),
                         [](const ::testing::TestParamInfo<PlainSmtpCase> &info) { return std::string(info.param.name); });

} // namespace
