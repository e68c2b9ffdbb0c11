// The collector's secure connections against a real Dovecot with a self-signed certificate:
// POP3S, STLS and auto with the certificate pinned; an unpinned or changed certificate is
// refused before any login and the mail stays; a plain server in auto mode is named.
#include "proxy/collector/CollectorTestSupport.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/TestCertificate.h"
#include "platform/net/TlsCertificate.h"

#include <QRegularExpression>

using namespace collectortest;
using testsupport::DovecotServer;
using testsupport::TestCertificate;
using testsupport::testCertificates;
using testsupport::storedPin;

namespace {

// The same message is added in each test's SetUp and is fetched or left depending on the case.
const QByteArray Mail = "From: Bob <bob@example.net>\nSubject: over TLS\n\nsecret body\n";

// Pop3 is Dovecot's plain port, used for starttls and auto; Pop3s is the port that starts with
// TLS.
enum class Port { Pop3, Pop3s };
// Server pins the certificate Dovecot really serves; Changed pins a different one.
enum class Pin { None, Server, Changed };

// One case: the entry's security text, which port, which pin, and whether the message is expected
// to be fetched.
struct SecureCase {
    const char *name;
    const char *security;
    Port port;
    Pin pin;
    bool fetched;
};

class CollectorTlsTest : public CollectorFixture, public ::testing::WithParamInterface<SecureCase> {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings.remoteTimeoutMs = 20000;
        DovecotServer::Options options{{{collectortest::RemoteLogin, collectortest::RemotePassword}}};
        options.tlsCertificateFile = testCertificates().server.certificatePath;
        options.tlsKeyFile = testCertificates().server.keyPath;
        dovecot = std::make_unique<DovecotServer>(options);
        dovecot->addMessage(collectortest::RemoteLogin, Mail);
    }

    std::unique_ptr<DovecotServer> dovecot;
};

TEST_P(CollectorTlsTest, FetchesOnlyOverATrustedCertificate)
{
    const SecureCase &c = GetParam();
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    const quint16 port = c.port == Port::Pop3s ? dovecot->pop3sPort() : dovecot->pop3Port();
    proxy::TAccount &entry = addEntry(alice, port);
    entry.Security = QString::fromLatin1(c.security);
    // With Pin::None the entry keeps its fingerprint from addEntry untouched.
    if (c.pin != Pin::None)
        entry.Fingerprint = storedPin(c.pin == Pin::Server ? testCertificates().server : testCertificates().changed);
    // The size of Dovecot's log before the run, so the check below looks only at lines the run
    // added.
    const qsizetype logBefore = dovecot->log().size();

    runOnce();

    const QStringList lines = log();
    const QStringList errors = lines.filter(QRegularExpression(QStringLiteral("^Error: ")));
    // A secure mode never logs the plain-text warning, whether it fetched or failed.
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("unencrypted"))) << lines.join('\n').toStdString();
    if (c.fetched) {
        EXPECT_EQ(errors, QStringList());
        EXPECT_EQ(stored(alice).size(), 1);
        EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 0);
        return;
    }
    ASSERT_EQ(errors.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: no secure connection to 127.0.0.1:%1: ").arg(port)))
        << errors[0].toStdString();
    // More than 5 characters after the prefix shows that a reason is given, not just the prefix.
    EXPECT_GT(errors[0].size(), QStringLiteral("Error: no secure connection to 127.0.0.1:%1: ").arg(port).size() + 5)
        << "the reason is named";
    // Dovecot logs "user=<login>" once a login reaches it; its absence after logBefore shows that
    // nothing of the login was sent.
    EXPECT_FALSE(dovecot->log().mid(logBefore).contains(QStringLiteral("user=<%1>").arg(collectortest::RemoteLogin)))
        << "no login was sent:\n" << dovecot->log().mid(logBefore).toStdString();
    EXPECT_TRUE(stored(alice).isEmpty());
    EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 1);
}

// Each mode succeeds with the right pin and fails without a pin or with a changed one.
const SecureCase secureCases[] = {
    {"Pop3sPinned", "tls", Port::Pop3s, Pin::Server, true},
    {"StlsPinned", "starttls", Port::Pop3, Pin::Server, true},
    {"AutoTakesStlsPinned", "auto", Port::Pop3, Pin::Server, true},
    {"Pop3sSelfSignedUnpinned", "tls", Port::Pop3s, Pin::None, false},
    {"StlsSelfSignedUnpinned", "starttls", Port::Pop3, Pin::None, false},
    {"AutoSelfSignedUnpinned", "auto", Port::Pop3, Pin::None, false},
    {"Pop3sChangedCertificate", "tls", Port::Pop3s, Pin::Changed, false},
    {"StlsChangedCertificate", "starttls", Port::Pop3, Pin::Changed, false},
};

// The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Cases, CollectorTlsTest, ::testing::ValuesIn(secureCases),
                         [](const auto &info) { return std::string(info.param.name); });

class CollectorPlainServerTest : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings.remoteTimeoutMs = 20000;
        // Dovecot without certificate files, so it offers no TLS.
        dovecot = std::make_unique<DovecotServer>(DovecotServer::Options{{{collectortest::RemoteLogin, collectortest::RemotePassword}}});
        dovecot->addMessage(collectortest::RemoteLogin, Mail);
    }

    std::unique_ptr<DovecotServer> dovecot;
};

TEST_F(CollectorPlainServerTest, AutoWithoutTlsFetchesAndSaysItWasUnencrypted)
{
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, dovecot->pop3Port()).Security = QStringLiteral("auto");

    runOnce();

    const QStringList lines = log();
    // lines[1] and lines[2] are read below, so at least three lines are required.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("Info: connecting to pop3://%1@127.0.0.1:%2...").arg(collectortest::RemoteLogin).arg(dovecot->pop3Port()));
    // The warning comes right after the connect line and before any mail is stored.
    EXPECT_EQ(lines[2], QStringLiteral("Warning: 127.0.0.1:%1 offers no TLS: the login and the mail travel unencrypted")
                            .arg(dovecot->pop3Port()));
    EXPECT_EQ(stored(alice).size(), 1);
    EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 0);
}

// Stored settings this version cannot read make the entry fail with the reason; it is not
// tried over plain text or with a login it does not know.
TEST_F(CollectorPlainServerTest, UnreadableStoredSettingsAreAnErrorNotAPlainTextLogin)
{
    // Each case spoils one field and gives the reason expected in the log.
    struct Bad {
        const char *field;
        const char *value;
        const char *logged;
    } const bads[] = {
        {"Security", "tls1.3", "security \"tls1.3\" is none of auto, none, starttls, tls"},
        {"Fingerprint", "abcd", "the stored certificate fingerprint is not a SHA-256 fingerprint"},
        {"AuthMethod", "kerberos", "login method \"kerberos\" is neither password nor oauth2"},
    };
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    // One entry per case, each with one spoiled field, added in the same order as bads.
    for (const Bad &bad : bads) {
        proxy::TAccount &entry = addEntry(alice, dovecot->pop3Port());
        if (QByteArrayView(bad.field) == "Security")
            entry.Security = QString::fromLatin1(bad.value);
        else if (QByteArrayView(bad.field) == "Fingerprint")
            entry.Fingerprint = QString::fromLatin1(bad.value);
        else
            entry.AuthMethod = QString::fromLatin1(bad.value);
    }

    runOnce();

    const QStringList errors = log().filter(QRegularExpression(QStringLiteral("^Error: ")));
    ASSERT_EQ(errors.size(), std::size(bads)) << log().join('\n').toStdString();
    for (const Bad &bad : bads) {
        const QString expected = QStringLiteral("Error: entry %1@127.0.0.1 not fetched: %2")
                                     .arg(collectortest::RemoteLogin, QString::fromLatin1(bad.logged));
        // &bad - bads is the case's index; the errors are expected in the order the entries were
        // added.
        EXPECT_EQ(errors[&bad - bads], expected);
    }
    // The whole Dovecot log is checked, so no entry may have reached a login.
    EXPECT_FALSE(dovecot->log().contains(QStringLiteral("user=<%1>").arg(collectortest::RemoteLogin))) << dovecot->log().toStdString();
    EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 1);
}

} // namespace
