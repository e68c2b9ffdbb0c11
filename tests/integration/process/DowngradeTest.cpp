// A man in the middle removes STLS (STARTTLS) from a server that gave TLS before: every
// desktop login to it with automatic security is refused before the login is sent, until
// the server is forgotten or the account's security is "none".
#include "desktop/mail/AccountTest.h"
#include "desktop/mail/ProcessTestSupport.h"
#include "desktop/mail/SmtpOutgoingMail.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/SmtpServer.h"
#include "integration/support/StlsStripper.h"
#include "integration/support/TestCertificate.h"
#include "platform/tlsmemory/TlsMemory.h"

using desktop::ReceiveRun;
using testsupport::DovecotServer;
using testsupport::StlsStripper;
using testsupport::testCertificates;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Password = QStringLiteral("open sesame");
const QString LoginEntry = QStringLiteral("Login alice@127.0.0.1");

// Each test gets a local TLS-capable mail server reached through a proxy that can strip STLS. The
// account points at the proxy's port, with automatic security and the server certificate's pin,
// and one message is waiting.
class DowngradeTest : public processtest::ProcessFixture {
protected:
    void SetUp() override
    {
        processtest::ProcessFixture::SetUp();
        DovecotServer::Options options{{{Alice, Password}}};
        options.tlsCertificateFile = testCertificates().server.certificatePath;
        options.tlsKeyFile = testCertificates().server.keyPath;
        server = std::make_unique<DovecotServer>(options);
        stripper = std::make_unique<StlsStripper>(server->pop3Port());
        account = addAccount(QStringLiteral("Home"), server->host(), stripper->port(), Alice, Password);
        dm->postAccount(account, {{QStringLiteral("security"), QStringLiteral("auto")},
                                  {QStringLiteral("fingerprint"), testsupport::storedPin(testCertificates().server)}});
        server->addMessage(Alice, "From: bob@example.org\r\nSubject: hello\r\n\r\nHi\r\n");
    }

    // The login entry's failure of a receive run; empty when it logged in.
    QString receiveFailure(int *rows = nullptr)
    {
        receivetest::RecordingListener listener;
        EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
        EXPECT_TRUE(listener.entries.contains(LoginEntry)) << listener.entries.join(u'\n').toStdString();
        if (rows)
            *rows = int(listener.rows.size());
        return listener.details.value(LoginEntry);
    }

    bool credentialsSent() const
    {
        // Looks through every plain line the client sent through the proxy in this test for a
        // login command; lines after STLS are inside TLS.
        for (const QByteArray &line : stripper->clientLines())
            if (line.startsWith("USER") || line.startsWith("PASS") || line.startsWith("AUTH") || line.startsWith("APOP"))
                return true;
        return false;
    }

    std::unique_ptr<DovecotServer> server;
    std::unique_ptr<StlsStripper> stripper;
    qint64 account = 0;
};

TEST_F(DowngradeTest, AServerThatGaveTlsIsRefusedWithoutItUntilItIsForgotten)
{
    int rows = 0;
    // The first run is not stripped, so it uses STLS and the host and port are remembered as
    // having given TLS.
    ASSERT_EQ(receiveFailure(&rows), QString());
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(tlsmemory::seen(dm->dataDir(), server->host(), stripper->port())) << "STLS was remembered";

    // From here on the proxy hides STLS from the server's capabilities.
    stripper->strip(true);
    const QString refused = receiveFailure(&rows);
    EXPECT_EQ(refused, QStringLiteral("127.0.0.1:%1 gave a TLS connection before and now offers none: the connection "
                                      "may be under attack, and nothing of the login was sent. If the server really "
                                      "stopped offering TLS, run \"sorvex account reset-tls --host 127.0.0.1 --port "
                                      "%1\" or choose the security \"none\" for the account")
                           .arg(stripper->port()));
    // No message row, because the refusal came before any download.
    EXPECT_EQ(rows, 0);
    // The account test logs in the same way.
    desktop::SmtpOutgoingMail mail(2000);
    const desktop::AccountTestResult test = desktop::testAccount(
        desktop::readMailAccount(*dm, dm->loggedAccountRow(account)), mail, desktop::accountTestTexts(nullptr));
    EXPECT_FALSE(test.mailboxAnswered);
    EXPECT_EQ(test.mailboxProblem, refused);
    // CAPA shows that the client did connect and ask for capabilities before it refused.
    EXPECT_TRUE(stripper->clientLines().contains("CAPA")) << "the stripped connections were seen";
    EXPECT_FALSE(credentialsSent()) << stripper->clientLines().join('\n').toStdString();

    // Forgotten, the server is what it was before it ever gave TLS.
    ASSERT_TRUE(tlsmemory::forget(dm->dataDir(), server->host(), stripper->port()));
    // After forgetting, the login goes through in plain, so the proxy now sees its commands in
    // clear.
    EXPECT_EQ(receiveFailure(&rows), QString());
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(credentialsSent());
}

TEST_F(DowngradeTest, SecurityNoneChosenForTheAccountIsNeverRefused)
{
    ASSERT_EQ(receiveFailure(), QString());
    stripper->strip(true);
    ASSERT_NE(receiveFailure(), QString());
    // With security "none" the account skips the downgrade check, so the stripped server is logged
    // in to in plain.
    dm->postAccount(account, {{QStringLiteral("security"), QStringLiteral("none")}});
    int rows = 0;
    EXPECT_EQ(receiveFailure(&rows), QString());
    EXPECT_EQ(rows, 1);
}

// The account's SMTP server likewise: the account test's greeting and every header copy.
TEST_F(DowngradeTest, AnSmtpServerThatGaveStartTlsIsRefusedWithoutIt)
{
    // A separate SMTP server and proxy; the mailbox still goes through the unstripped POP3 proxy.
    testsupport::SmtpServer::Options options;
    options.tlsCertificateFile = testCertificates().server.certificatePath;
    options.tlsKeyFile = testCertificates().server.keyPath;
    options.logins = {{Alice, Password}};
    testsupport::SmtpServer smtp(options);
    StlsStripper smtpStripper(smtp.port());
    dm->postAccount(account, {{QStringLiteral("smtp_host"), smtp.host()},
                              {QStringLiteral("smtp_host_port"), smtpStripper.port()},
                              {QStringLiteral("smtp_security"), QStringLiteral("auto")},
                              {QStringLiteral("smtp_fingerprint"), testsupport::storedPin(testCertificates().server)}});
    // Each call reads the account anew from the data manager, so the TLS memory and settings of
    // that moment apply.
    const auto test = [this] {
        desktop::SmtpOutgoingMail mail(10000);
        return desktop::testAccount(desktop::readMailAccount(*dm, dm->loggedAccountRow(account)), mail,
                                    desktop::accountTestTexts(nullptr));
    };
    const desktop::AccountTestResult first = test();
    ASSERT_TRUE(first.smtpAnswered) << first.smtpProblem.toStdString();
    // The first successful test remembers STARTTLS for the SMTP proxy's host and port.
    EXPECT_TRUE(tlsmemory::seen(dm->dataDir(), smtp.host(), smtpStripper.port()));

    smtpStripper.strip(true);
    const desktop::AccountTestResult refused = test();
    EXPECT_FALSE(refused.smtpAnswered);
    // The expected text comes from the same helpers, with the desktop reset hint for this host and
    // port.
    EXPECT_EQ(refused.smtpProblem, tlsmemory::downgradeRefusal(smtp.host(), smtpStripper.port(),
                                                               tlsmemory::desktopReset(smtp.host(), smtpStripper.port())));
    EXPECT_TRUE(refused.mailboxAnswered) << "the mailbox server is another one";
    const QByteArrayList lines = smtpStripper.clientLines();
    ASSERT_FALSE(lines.isEmpty());
    // The client sent EHLO first and then stopped: no AUTH line reached the stripped server.
    EXPECT_TRUE(lines.first().startsWith("EHLO")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("AUTH")) << lines.join('\n').toStdString();

    // Forgetting makes the SMTP server count as one that never gave STARTTLS.
    ASSERT_TRUE(tlsmemory::forget(dm->dataDir(), smtp.host(), smtpStripper.port()));
    EXPECT_TRUE(test().smtpAnswered) << "forgotten, the plain server greets again";
}

} // namespace
