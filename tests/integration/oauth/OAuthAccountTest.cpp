/*
 * Runs the desktop receive of a POP3 account that logs in with XOAUTH2, against a scripted POP3
 * server and a local authorization server. SetUp first stores tokens through one browser sign-in.
 * Each parameter row says whether the stored access token is still valid or has expired, how the
 * authorization server answers a refresh, and whether the login should succeed. The test scripts
 * the exact POP3 conversation, including the XOAUTH2 line built from the token that should be
 * used. It then checks the run's reports and rows, the number of refresh requests, and that a
 * renewed token is saved.
 */
#include "BrowserFake.h"

#include "desktop/mail/ReceiveTestSupport.h"
#include "integration/support/AuthorizationServer.h"
#include "platform/net/ScriptedServer.h"
#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/ProviderSettings.h"
#include "platform/oauth/TokenStore.h"
#include "platform/ui/UrlOpener.h"

#include <QJsonObject>

using desktop::ReceiveRun;
using nettest::ScriptedServer;

namespace {

const QString Login = QStringLiteral("ann@example.org");
// The receive run's entry for the login; reports are matched as "= entry Ok" or "= entry Error".
const QString LoginEntry = QStringLiteral("Login ann@example.org@127.0.0.1");
const QByteArray RenewedToken = "at-renewed-by-refresh";

// The POP3 conversation after the greeting up to the end: one message in the InBox.
QList<QByteArray> afterLogin()
{
    // "C:" lines are what the client must send and "S:" lines are the server's answers; the header
    // lines up to "." answer TOP 1 0 for the one 120-byte message.
    return {"C: STAT", "S: +OK 1 120", "C: CAPA", "S: +OK", "S: .", "C: LIST", "S: +OK", "S: 1 120", "S: .",
            "C: UIDL", "S: +OK", "S: 1 uid1", "S: .", "C: TOP 1 0", "S: +OK",
            "S: From: Bob <bob@example.org>", "S: Subject: lunch", "S: ", "S: .", "C: QUIT", "S: +OK bye"};
}

QByteArray xoauth2Line(const QByteArray &token)
{
    // The XOAUTH2 response is "user=" login, \x01, "auth=Bearer " token, \x01\x01, then base64;
    // the literal is split after "\x01" so the hex escape does not swallow the following 'a'.
    return "C: AUTH XOAUTH2 " + ("user=" + Login.toUtf8() + "\x01" "auth=Bearer " + token + "\x01\x01").toBase64();
}

enum class Stored { Valid, Expired };

struct TokenCase {
    const char *name;
    Stored stored;
    QJsonObject mode; // of the authorization server at the run
    bool loggedIn;
};

// Lets googletest print a row by its name in failure output.
void PrintTo(const TokenCase &c, std::ostream *os)
{
    *os << c.name;
}

// An identity with one POP3 account that logs in with XOAUTH2 through the provider "Local"
// at a local authorization server, signed in once through the fake browser.
class OAuthAccountTest : public receivetest::ReceiveFixture, public ::testing::WithParamInterface<TokenCase> {
protected:
    // Saves the provider settings and signs in once, so tokens exist in the data folder before
    // each test; this sign-in makes the first /token request, which the test later leaves out of
    // its refresh count.
    void SetUp() override
    {
        receivetest::ReceiveFixture::SetUp();
        provider.name = QStringLiteral("Local");
        provider.authorizationUrl = authorization.url(QStringLiteral("/authorize"));
        provider.tokenUrl = authorization.url(QStringLiteral("/token"));
        provider.clientId = QStringLiteral("sorvex-test-client");
        provider.scopes = {QStringLiteral("mail")};
        oauth::providerSettings::save(dataDir(), {provider});
        BrowserFake browser;
        const ui::UrlOpenerOverride opener(browser);
        oauth::signIn(dataDir(), provider, Login, 20000);
    }

    qint64 addOAuthAccount(quint16 port)
    {
        // The password is empty; the login depends on the oauth2 auth method posted next.
        const qint64 id = addAccount(QStringLiteral("Work"), QStringLiteral("127.0.0.1"), port, Login, QString());
        dm->postAccount(id, {{QStringLiteral("authmethod"), QStringLiteral("oauth2")},
                             {QStringLiteral("oauth2provider"), QStringLiteral("local")}});
        return id;
    }

    // Dereferences find's result without a check, so it relies on SetUp's sign-in having stored
    // tokens.
    oauth::TokenSet stored() const { return *oauth::TokenStore(dataDir()).find({provider.name, Login}); }

    void expireStoredToken()
    {
        oauth::TokenSet tokens = stored();
        // One minute in the past, so the run has to refresh before it logs in.
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        oauth::TokenStore(dataDir()).save({provider.name, Login}, tokens);
    }

    testsupport::AuthorizationServer authorization;
    oauth::Provider provider;
};

TEST_P(OAuthAccountTest, TheReceiveRunLogsInWithTheProvidersToken)
{
    const TokenCase &c = GetParam();
    if (c.stored == Stored::Expired)
        expireStoredToken();
    authorization.setMode(c.mode);
    // An expired token is expected to be replaced by RenewedToken; in the refused row the line
    // built from it is never scripted.
    const QByteArray token = c.stored == Stored::Valid ? stored().accessToken.toUtf8() : RenewedToken;
    // When no login is expected the server only greets, and finish() hands back any line the
    // client sent beyond the script.
    ScriptedServer pop3(c.loggedIn ? QList<QByteArray>{"S: +OK ready", xoauth2Line(token), "S: +OK logged in"}
                                         + afterLogin()
                                   : QList<QByteArray>{"S: +OK ready"});
    addOAuthAccount(pop3.port());

    receivetest::RecordingListener listener;
    ASSERT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    const QStringList strayed = pop3.finish();
    // Subtracting one leaves only the refreshes the receive run made; e.g. 2 recorded requests
    // give 1.
    const qsizetype refreshes = authorization.requests(QStringLiteral("/token")).size() - 1; // less the sign-in's
    if (c.loggedIn) {
        EXPECT_EQ(strayed, QStringList());
        EXPECT_TRUE(listener.reports.contains(QStringLiteral("= %1 Ok").arg(LoginEntry))) << listener.reports.join(u'\n').toStdString();
        ASSERT_EQ(listener.rows.size(), 1);
        EXPECT_EQ(receivetest::rowLine(listener.rows.first()),
                  QStringLiteral("InBox #1 120b from Bob <bob@example.org> | lunch | action -1"));
        EXPECT_EQ(refreshes, c.stored == Stored::Expired ? 1 : 0);
        if (c.stored == Stored::Expired) {
            EXPECT_EQ(stored().accessToken, QString::fromLatin1(RenewedToken)) << "the renewed token is kept";
        }
    } else {
        // A refused refresh fails the login entry with text telling how to sign in again, and no
        // AUTH command reaches the server.
        EXPECT_TRUE(listener.reports.contains(QStringLiteral("= %1 Error").arg(LoginEntry))) << listener.reports.join(u'\n').toStdString();
        const QString why = listener.details.value(LoginEntry);
        EXPECT_TRUE(why.contains(QStringLiteral("is needed again"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("sorvex account signin"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("Sign in..."))) << why.toStdString();
        EXPECT_TRUE(listener.rows.isEmpty());
        EXPECT_TRUE(strayed.filter(QStringLiteral("AUTH")).isEmpty()) << strayed.join(u'\n').toStdString();
        // The run tried exactly one refresh before giving up.
        EXPECT_EQ(refreshes, 1);
    }
}

// A 200 JSON refresh answer with RenewedToken and a one-hour lifetime, and no refresh_token in it.
const QJsonObject RenewedReply{{QStringLiteral("refresh"), QStringLiteral("raw")},
                               {QStringLiteral("raw_status"), 200},
                               {QStringLiteral("raw_content_type"), QStringLiteral("application/json")},
                               {QStringLiteral("raw_body"), QStringLiteral("{\"access_token\":\"%1\",\"token_type\":"
                                                                           "\"Bearer\",\"expires_in\":3600}")
                                                                .arg(QString::fromLatin1(RenewedToken))}};

// Three rows: a valid token used as it is, an expired one renewed, and an expired one whose
// refresh is refused with invalid_grant.
INSTANTIATE_TEST_SUITE_P(
    Cases, OAuthAccountTest,
    ::testing::Values(TokenCase{"valid_stored_token", Stored::Valid, {}, true},
                      TokenCase{"expired_token_renewed", Stored::Expired, RenewedReply, true},
                      TokenCase{"refresh_refused", Stored::Expired,
                                {{QStringLiteral("refresh"), QStringLiteral("invalid_grant")}}, false}),
    [](const ::testing::TestParamInfo<TokenCase> &info) { return std::string(info.param.name); });

} // namespace
