/*
 * Runs scripted POP3 sessions against a server that has a certificate, checking the STLS upgrade
 * step by step. SetUp makes a certificate, loads it as the server's TLS identity and keeps its
 * first certificate as the only one the client trusts. Each entry of scripts() becomes its own
 * parameterized test, named after the entry. Further tests cover a failed handshake, a handshake
 * timeout and stopping the server while it waits for a handshake.
 */
#include "Pop3TestSupport.h"
#include "Pop3TlsTestSupport.h"

#include "proxy/Pop3ServerTls.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cctype>
#include <vector>

namespace proxy::testing {
namespace {

// A scripted session after the greeting with a server that has a certificate: "C: " lines
// are sent one by one, "W: " bytes in one write, "S: " lines are the replies in order, and
// "TLS" is the client's handshake, which must succeed.
struct StlsScript {
    const char *name;
    // Steps run strictly in order; an "S: " step blocks until the next reply line arrives, and
    // "{total}" in it stands for the size of three messages.
    std::vector<const char *> steps;
    // Set on the server for this script before the client connects.
    bool requireTls = false;
    // A record the log must hold afterwards.
    const char *logged = nullptr;
};

// The CAPA lines the scripts share; before TLS the list also ends with STLS, and when TLS is
// required the USER line is left out until TLS is active.
const char *const Capabilities[] = {"S: +OK Capability list follows", "S: USER", "S: TOP", "S: UIDL",
                                    "S: PIPELINING"};

const std::vector<StlsScript> &scripts()
{
    // A function-local static, built on the first call, so the instantiation below can take its
    // size during static initialization. In the fourth script the 12 bytes of "USER alice\r\n",
    // written together with STLS, are dropped, so the PASS that follows has no USER before it.
    static const std::vector<StlsScript> cases = {
        {"STLS offered until it is used, then a login over TLS",
         {"C: CAPA", Capabilities[0], Capabilities[1], Capabilities[2], Capabilities[3], Capabilities[4], "S: STLS",
          "S: .", "C: STLS", "S: +OK Begin TLS negotiation", "TLS", "C: CAPA", Capabilities[0], Capabilities[1],
          Capabilities[2], Capabilities[3], Capabilities[4], "S: .", "C: STLS", "S: -ERR TLS is already active",
          "C: USER alice", "S: +OK Please enter password", "C: PASS Tr0ub4dor", "S: +OK alice has 3 messages ({total}b)",
          "C: STAT", "S: +OK 3 {total}", "C: QUIT", "S: +OK Dozi Vuvizo signed off"},
         false, "^TLS started: TLSv1\\.[23] "},
        {"STLS after login is refused",
         {"C: USER alice", "S: +OK Please enter password", "C: PASS Tr0ub4dor", "S: +OK alice has 3 messages ({total}b)",
          "C: STLS", "S: -ERR STLS only before login", "C: CAPA", Capabilities[0], Capabilities[1], Capabilities[2],
          Capabilities[3], Capabilities[4], "S: .", "C: NOOP", "S: +OK"}},
        {"STLS after USER starts afresh",
         {"C: USER alice", "S: +OK Please enter password", "C: STLS", "S: +OK Begin TLS negotiation", "TLS",
          "C: PASS Tr0ub4dor", "S: -ERR Unknown command", "C: USER alice", "S: +OK Please enter password"}},
        {"commands sent behind STLS are dropped unread",
         {"W: STLS\r\nUSER alice\r\n", "S: +OK Begin TLS negotiation", "TLS", "C: PASS Tr0ub4dor",
          "S: -ERR Unknown command", "C: NOOP", "S: +OK"},
         false, "^Discarded 12 bytes sent before the TLS handshake$"},
        {"required TLS: no plain-text login before STLS",
         {"C: CAPA", Capabilities[0], Capabilities[2], Capabilities[3], Capabilities[4], "S: STLS", "S: .",
          "C: USER alice", "S: -ERR [AUTH] Log in only after STLS", "C: PASS Tr0ub4dor", "S: -ERR Unknown command",
          "C: STLS", "S: +OK Begin TLS negotiation", "TLS", "C: CAPA", Capabilities[0], Capabilities[1],
          Capabilities[2], Capabilities[3], Capabilities[4], "S: .", "C: USER alice", "S: +OK Please enter password",
          "C: PASS Tr0ub4dor", "S: +OK alice has 3 messages ({total}b)"},
         true},
    };
    return cases;
}

class Pop3StlsFixture : public Pop3ServerFixture {
protected:
    void SetUp() override
    {
        Pop3ServerFixture::SetUp();
        // makeTestCertificate returns an empty string on success and the reason otherwise.
        ASSERT_EQ(makeTestCertificate(dataFolder(), QStringLiteral("server"), certificate), QString());
        const Pop3TlsLoad loaded = loadPop3TlsIdentity(certificate.certificatePath, certificate.keyPath);
        ASSERT_EQ(loaded.error, QString());
        ASSERT_EQ(loaded.warnings, QStringList());
        trusted = loaded.identity.certificateChain.first();
        // Every session in this fixture is offered STLS with this identity.
        applySettings([&](Pop3ServerSettings &settings) { settings.tls = loaded.identity; });
    }

    void connect(Pop3TestClient &client)
    {
        ASSERT_TRUE(client.connectTo(port()));
        ASSERT_EQ(client.reply(), ServerGreeting);
    }

    // True when any log record's text matches the pattern.
    bool logged(const QString &pattern) const
    {
        return !loggedTexts(dataFolder()).filter(QRegularExpression(pattern)).isEmpty();
    }

    TestCertificate certificate;
    QSslCertificate trusted;
};

class Pop3StlsTest : public Pop3StlsFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(Pop3StlsTest, ServesTheScriptedSession)
{
    const StlsScript &script = scripts().at(GetParam());
    // Applied before connecting, so the whole session runs with this setting.
    applySettings([&](Pop3ServerSettings &settings) { settings.requireTls = script.requireTls; });
    Pop3TestClient client;
    connect(client);
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const QString step = QString::fromUtf8(script.steps[i]);
        if (step == QLatin1String("TLS")) {
            // The client's handshake must succeed; the step index in the message points to the
            // step that failed.
            ASSERT_EQ(client.startTls(trusted), QString()) << "step " << i;
        } else if (step.startsWith(QLatin1String("C: "))) {
            client.sendLine(step.mid(3).toUtf8());
        } else if (step.startsWith(QLatin1String("W: "))) {
            client.sendRaw(step.mid(3).toUtf8());
        } else {
            // Any other step is an expected reply: the three-character prefix is dropped and
            // {total} filled in, e.g. 3 × 105 = 315 for these messages.
            QString expected = step.mid(3);
            expected.replace(QStringLiteral("{total}"), QString::number(3 * messageSize()));
            ASSERT_EQ(client.reply(), expected) << "step " << i;
        }
    }
    // abort drops the connection without QUIT; the server must still log the disconnect and unlock
    // alice's mailbox, also in scripts that logged in.
    client.close();
    ASSERT_TRUE(waitForDisconnectLogged());
    EXPECT_FALSE(alice->MailBox->IsLocked());
    if (script.logged) {
        // On failure the whole log is printed to show what was recorded.
        EXPECT_TRUE(logged(QString::fromUtf8(script.logged))) << loggedTexts(dataFolder()).join(u'\n').toStdString();
    }
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_', e.g. "STLS after login is refused" gives "STLS_after_login_is_refused".
std::string scriptName(const ::testing::TestParamInfo<size_t> &info)
{
    std::string name = scripts().at(info.param).name;
    for (char &c : name) {
        // Cast to unsigned char because std::isalnum is undefined for negative char values other
        // than EOF.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// One test for each script index from 0 to size - 1.
INSTANTIATE_TEST_SUITE_P(Scripts, Pop3StlsTest, ::testing::Range<size_t>(0, scripts().size()), scriptName);

TEST_F(Pop3StlsFixture, FailedHandshakeEndsTheSessionWithItsReason)
{
    Pop3TestClient client;
    connect(client);
    client.sendLine("STLS");
    ASSERT_EQ(client.reply(), QStringLiteral("+OK Begin TLS negotiation"));
    // Plain text arrives where the server expects the TLS handshake, so the handshake fails and
    // the server ends the session, logging the reason.
    client.sendLine("USER alice"); // in clear, where the handshake belongs
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs));
    ASSERT_TRUE(waitForDisconnectLogged());
    EXPECT_TRUE(logged(QStringLiteral("^Ending session with 127\\.0\\.0\\.1:\\d+: TLS handshake failed: .+")))
        << loggedTexts(dataFolder()).join(u'\n').toStdString();
}

TEST_F(Pop3StlsFixture, ClientThatNeverShakesHandsTimesOut)
{
    // A 300 ms handshake limit; the test expects the log to state it as "0 s".
    applySettings([](Pop3ServerSettings &settings) { settings.tlsHandshakeTimeoutMs = 300; });
    Pop3TestClient client;
    connect(client);
    client.sendLine("STLS");
    ASSERT_EQ(client.reply(), QStringLiteral("+OK Begin TLS negotiation"));
    // The client never starts TLS, so only the server's timeout can close the connection, well
    // within ReplyWaitMs.
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs));
    ASSERT_TRUE(waitForDisconnectLogged());
    EXPECT_TRUE(logged(QStringLiteral(": TLS handshake not done within 0 s$")));
}

TEST_F(Pop3StlsFixture, StoppingTheServerCutsAHandshakeWait)
{
    Pop3TestClient client;
    connect(client);
    client.sendLine("STLS");
    ASSERT_EQ(client.reply(), QStringLiteral("+OK Begin TLS negotiation"));
    QElapsedTimer stopping;
    stopping.start();
    // Stopping must end a session that waits for a handshake in under a second.
    server->Deactivate();
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_TRUE(logged(QStringLiteral(": server shutting down$")));
}

} // namespace
} // namespace proxy::testing
