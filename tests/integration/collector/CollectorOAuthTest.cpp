// An OAuth2 entry: the collector takes its access token from the token store (renewed at a
// local authorization server) and logs in with AUTH XOAUTH2; without a sign-in the log says
// how to sign in, and nothing is sent to the POP3 server.
#include "proxy/collector/CollectorTestSupport.h"
#include "proxy/collector/FakePop3Server.h"

#include "integration/oauth/BrowserFake.h"
#include "integration/support/AuthorizationServer.h"
#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/ProviderSettings.h"
#include "platform/oauth/TokenStore.h"
#include "platform/secrets/Secrets.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

using namespace collectortest;

namespace {

// How long the sign-in flow with the fake browser may take.
constexpr int FlowTimeoutMs = 20000;
// A lifetime of one second, so the signed-in token needs renewing right away.
constexpr int ShortLifetimeSeconds = 1;

class CollectorOAuthTest : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Secrets of the test are kept under its own data folder; TearDown resets the key file to
        // an empty path.
        secrets::setKeyFile(QDir(dataDir()).filePath(QStringLiteral("config/secret.key")));
        provider.name = QStringLiteral("Local");
        provider.authorizationUrl = authorization.url(QStringLiteral("/authorize"));
        provider.tokenUrl = authorization.url(QStringLiteral("/token"));
        provider.clientId = QStringLiteral("sorvex-test-client");
        provider.scopes = {QStringLiteral("mail")};
        oauth::providerSettings::save(dataDir(), {provider});
        // Each test starts with Ham on the fake POP3 server.
        server.addMessage(Ham);
    }

    void TearDown() override { secrets::setKeyFile(QString()); }

    void signIn()
    {
        BrowserFake browser;
        // The override lives until signIn returns and covers the whole flow.
        const ui::UrlOpenerOverride opener(browser);
        oauth::signIn(dataDir(), provider, collectortest::RemoteLogin, FlowTimeoutMs);
    }

    proxy::TLocalUser &oauthUser()
    {
        proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
        // The empty password leaves the access token as the only thing that can log in.
        proxy::TAccount &entry = addEntry(alice, server.port(), QString());
        entry.Security = QStringLiteral("none");
        entry.AuthMethod = QStringLiteral("oauth2");
        entry.OAuth2Provider = QStringLiteral("local");
        return alice;
    }

    testsupport::AuthorizationServer authorization;
    oauth::Provider provider;
    // A password is set, but the tests log in only with XOAUTH2.
    FakePop3Server server{collectortest::RemoteLogin, QStringLiteral("no password works")};
};

TEST_F(CollectorOAuthTest, LogsInWithXOAuth2AndTheRenewedToken)
{
    // The mode applies to the token issued at sign-in.
    authorization.setMode({{QStringLiteral("expires_in"), ShortLifetimeSeconds}});
    signIn();
    const QString signedInToken = oauth::TokenStore(dataDir()).find({provider.name, collectortest::RemoteLogin})->accessToken;
    // A token that lives a second is within the collector's renewal margin from the start.
    authorization.setMode({});
    proxy::TLocalUser &alice = oauthUser();
    // The server takes the token stored now: the one the collector's renewal brought.
    settings.dataFolder = dataDir();
    // The callback reads the store while the login is being checked, so only the token stored at
    // that moment is accepted.
    server.acceptXOAuth2([this] {
        const auto tokens = oauth::TokenStore(dataDir()).find({provider.name, collectortest::RemoteLogin});
        return tokens ? tokens->accessToken.toUtf8() : QByteArray();
    });

    runOnce();

    const auto renewed = oauth::TokenStore(dataDir()).find({provider.name, collectortest::RemoteLogin});
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->accessToken, signedInToken) << "the token about to expire was renewed";
    const QList<QByteArray> commands = server.commands();
    ASSERT_GE(commands.size(), 1);
    EXPECT_TRUE(commands[0].startsWith("AUTH XOAUTH2 ")) << commands.join('\n').toStdString();
    // The old token must never reach the POP3 server.
    EXPECT_FALSE(commands.join('\n').contains(signedInToken.toUtf8()));
    EXPECT_EQ(stored(alice), QList<QByteArray>{Ham});
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_EQ(log().filter(QRegularExpression(QStringLiteral("^Error: "))), QStringList()) << log().join('\n').toStdString();
    // Nor may it appear in any log line.
    for (const QString &line : log())
        EXPECT_FALSE(line.contains(signedInToken)) << line.toStdString();
}

TEST_F(CollectorOAuthTest, WithoutASignInTheLogSaysHowToSignIn)
{
    proxy::TLocalUser &alice = oauthUser();
    settings.dataFolder = dataDir();
    // The callback would accept any token, so only the connection count shows that the collector
    // did not connect at all.
    server.acceptXOAuth2([] { return QByteArray("whatever"); });

    runOnce();

    const QStringList errors = log().filter(QRegularExpression(QStringLiteral("^Error: ")));
    ASSERT_EQ(errors.size(), 1) << log().join('\n').toStdString();
    // The error names the entry as login@host and then says how to sign in, both on the command
    // line and in the editor.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: %1@127.0.0.1: ").arg(collectortest::RemoteLogin))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(
        QStringLiteral("postwick entries signin alice --server 127.0.0.1 --login %1").arg(collectortest::RemoteLogin)))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\"Sign in...\" in the account editor"))) << errors[0].toStdString();
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(server.messages(), QList<QByteArray>{Ham});
    EXPECT_TRUE(stored(alice).isEmpty());
}

} // namespace
