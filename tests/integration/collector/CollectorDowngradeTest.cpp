// A man in the middle removes STLS from a server that gave TLS before: the collector's entry
// with automatic security is refused before its login is sent, its mail stays, until the
// server is forgotten.
#include "proxy/collector/CollectorTestSupport.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/StlsStripper.h"
#include "integration/support/TestCertificate.h"
#include "platform/tlsmemory/TlsMemory.h"

#include <QRegularExpression>

using namespace collectortest;
using testsupport::DovecotServer;
using testsupport::StlsStripper;
using testsupport::testCertificates;

namespace {

// The same small message is added before each run, so stored counts grow by one per successful
// run.
const QByteArray DowngradedMail = "From: Bob <bob@example.net>\nSubject: hello\n\nbody\n";

class CollectorDowngradeTest : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings.remoteTimeoutMs = 20000;
        // The collector and tlsmemory::seen/forget below look in the same data folder.
        settings.dataFolder = dataDir();
        DovecotServer::Options options{{{collectortest::RemoteLogin, collectortest::RemotePassword}}};
        options.tlsCertificateFile = testCertificates().server.certificatePath;
        options.tlsKeyFile = testCertificates().server.keyPath;
        dovecot = std::make_unique<DovecotServer>(options);
        // The entry points at the stripper's port, so all traffic crosses it and clientLines
        // records every command the collector sent.
        stripper = std::make_unique<StlsStripper>(dovecot->pop3Port());
    }

    QStringList errors() const { return log().filter(QRegularExpression(QStringLiteral("^Error: "))); }

    // True as soon as any login command, USER, PASS or AUTH, got past the stripper.
    bool credentialsSent() const
    {
        for (const QByteArray &line : stripper->clientLines())
            if (line.startsWith("USER") || line.startsWith("PASS") || line.startsWith("AUTH"))
                return true;
        return false;
    }

    std::unique_ptr<DovecotServer> dovecot;
    std::unique_ptr<StlsStripper> stripper;
};

TEST_F(CollectorDowngradeTest, AServerThatGaveTlsIsRefusedWithoutItUntilItIsForgotten)
{
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    proxy::TAccount &entry = addEntry(alice, stripper->port());
    entry.Security = QStringLiteral("auto");
    // The pin lets the first run's TLS succeed with the self-signed certificate.
    entry.Fingerprint = testsupport::storedPin(testCertificates().server);
    dovecot->addMessage(collectortest::RemoteLogin, DowngradedMail);
    runOnce();
    ASSERT_EQ(errors(), QStringList()) << log().join('\n').toStdString();
    EXPECT_EQ(stored(alice).size(), 1);
    // After one successful TLS session, this host and port are remembered as having given TLS.
    EXPECT_TRUE(tlsmemory::seen(dataDir(), QStringLiteral("127.0.0.1"), stripper->port()));

    stripper->strip(true);
    dovecot->addMessage(collectortest::RemoteLogin, DowngradedMail);
    runOnce();
    const QString expected =
        QStringLiteral("Error: 127.0.0.1:%1 gave a TLS connection before and now offers none: the connection may be "
                       "under attack, and nothing of the login was sent. If the server really stopped offering TLS, "
                       "run \"postwick entries reset-tls --server 127.0.0.1 --port %1\" or choose the security "
                       "\"none\" for the entry")
            .arg(stripper->port());
    EXPECT_EQ(errors(), QStringList{expected});
    // The collector still asked for CAPA, so the refusal comes from reading the capabilities,
    // before any login.
    EXPECT_TRUE(stripper->clientLines().contains("CAPA"));
    EXPECT_FALSE(credentialsSent()) << stripper->clientLines().join('\n').toStdString();
    EXPECT_EQ(stored(alice).size(), 1);
    EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 1) << "the mail stays";

    // Forgotten (postwick entries reset-tls), the entry is fetched again, unencrypted and said so.
    ASSERT_TRUE(tlsmemory::forget(dataDir(), QStringLiteral("127.0.0.1"), stripper->port()));
    runOnce();
    // The third run adds no error line; forgetting the server turns it back into a plain server
    // for the auto entry.
    EXPECT_EQ(errors().size(), 1) << "no new error";
    EXPECT_TRUE(credentialsSent());
    EXPECT_EQ(stored(alice).size(), 2);
    EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 0);
}

} // namespace
