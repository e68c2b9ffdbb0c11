/*
 * Drives the browser sign-in against a local authorization server, using the fixture and a fake
 * browser, then checks what the server was sent and what was stored. The success test reads the
 * recorded /authorize and /token requests to check the PKCE pair, the redirect address and the
 * client secret. It then checks that the token file holds the tokens only in protected form, with
 * no group, other or owner-execute permission bits. A table of failing cases sets the server's
 * modes and how the browser treats the address, and expects a given error kind, a text fragment,
 * no secret in the message and nothing stored. Further tests cover a token endpoint that does not
 * listen, one that hangs until the time limit, and a provider without a client id.
 */
#include "OAuthFixture.h"

#include "platform/oauth/Pkce.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonObject>

namespace {

using oauth::OAuthError;
using Kind = OAuthError::Kind;

using AuthorizationFlowTest = OAuthFixture;

TEST_F(AuthorizationFlowTest, GrantsTokensAndStoresThemOnlyProtected)
{
    // The secret holds '+' and '&', so a token request that is not form-encoded correctly would
    // reach the server changed and fail the client_secret comparison below.
    provider.clientSecret = QStringLiteral("client+secret&1");
    signIn();

    // Exactly one request reaches each endpoint: the browser followed the authorization address
    // once and the code was exchanged once.
    const auto authorizations = server.requests(QStringLiteral("/authorize"));
    const auto tokenRequests = server.requests(QStringLiteral("/token"));
    ASSERT_EQ(authorizations.size(), 1);
    ASSERT_EQ(tokenRequests.size(), 1);
    const auto &asked = authorizations[0].params;
    const auto &exchanged = tokenRequests[0].params;
    EXPECT_EQ(asked.value(QStringLiteral("response_type")), QStringLiteral("code"));
    EXPECT_EQ(asked.value(QStringLiteral("client_id")), provider.clientId);
    EXPECT_EQ(asked.value(QStringLiteral("scope")), QStringLiteral("mail offline_access"));
    EXPECT_EQ(asked.value(QStringLiteral("login_hint")), Login);
    EXPECT_TRUE(asked.value(QStringLiteral("redirect_uri")).startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_GE(asked.value(QStringLiteral("state")).size(), 22);
    EXPECT_EQ(asked.value(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    // The verifier sent with the code is the one the challenge was made of (RFC 7636 4.6).
    const QByteArray verifier = exchanged.value(QStringLiteral("code_verifier")).toLatin1();
    // RFC 7636 allows verifiers of 43 to 128 characters; only the lower bound is checked here.
    EXPECT_GE(verifier.size(), 43);
    // The S256 challenge is recomputed as the unpadded base64url form of the verifier's SHA-256; a
    // 32-byte digest gives 43 characters.
    EXPECT_EQ(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
              asked.value(QStringLiteral("code_challenge")).toLatin1());
    // The exchange must repeat the authorization request's redirect_uri exactly, including the
    // loopback port the flow listened on.
    EXPECT_EQ(exchanged.value(QStringLiteral("redirect_uri")), asked.value(QStringLiteral("redirect_uri")));
    EXPECT_EQ(exchanged.value(QStringLiteral("client_secret")), provider.clientSecret);

    const std::optional<oauth::TokenSet> tokens = stored();
    ASSERT_TRUE(tokens);
    EXPECT_TRUE(tokens->refreshToken.startsWith(QStringLiteral("rt-")));
    EXPECT_TRUE(tokens->accessToken.startsWith(QStringLiteral("at-")));
    // The expiry must lie more than 3000 seconds ahead, so a missing or past expiry fails.
    EXPECT_GT(tokens->expiresAt, QDateTime::currentDateTimeUtc().addSecs(3000));
    const QByteArray file = tokenFile();
    // The raw file must contain the protected form's prefix and neither token as plain text.
    EXPECT_TRUE(file.contains(secrets::ProtectedPrefix.toUtf8()));
    EXPECT_FALSE(file.contains(tokens->refreshToken.toLatin1()));
    EXPECT_FALSE(file.contains(tokens->accessToken.toLatin1()));
    // The group and other bits and the owner's execute bit must all be clear on the token file;
    // the owner's read and write bits are not checked.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(oauth::TokenStore(dir.path()).path()).permissions() & (others | QFileDevice::ExeOwner),
              QFileDevice::Permissions());
}

// One row of the failure table: its name becomes the test's suffix; then the server's modes for
// /authorize and /token, how the fake browser treats the address, the expected error kind and a
// fragment of its message.
struct FailedFlowCase {
    const char *name;
    const char *authorize;
    const char *token;
    BrowserFake::Address address;
    Kind kind;
    const char *textPart;
};

class FailedFlowTest : public OAuthFixture, public ::testing::WithParamInterface<FailedFlowCase> {};

// Each way a sign-in goes wrong ends it with its own error, says so without a secret, and
// stores nothing.
TEST_P(FailedFlowTest, EndsWithItsErrorAndStoresNothing)
{
    const FailedFlowCase &c = GetParam();
    // raw_body puts the text "at-secret" inside an HTML body; in the row whose token mode is
    // "raw", this checks that the unparsed answer is not echoed into the message.
    server.setMode({{QStringLiteral("authorize"), QLatin1String(c.authorize)}, {QStringLiteral("token"), QLatin1String(c.token)},
                    {QStringLiteral("raw_body"), QStringLiteral("<html>at-secret</html>")},
                    {QStringLiteral("raw_content_type"), QStringLiteral("text/html")}});
    provider.clientSecret = QStringLiteral("the-client-secret");
    BrowserFake browser(c.address);
    const std::optional<OAuthError> error = signInWith(browser);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), c.kind) << error->what();
    EXPECT_TRUE(error->message().contains(QLatin1String(c.textPart))) << error->what();
    EXPECT_FALSE(error->message().contains(provider.clientSecret));
    EXPECT_FALSE(error->message().contains(QStringLiteral("at-secret")));
    expectNoSecretIn(error->message());
    EXPECT_FALSE(stored());
    // Every failing row still opened the browser exactly once.
    EXPECT_EQ(browser.opened().size(), 1);
}

const FailedFlowCase FailedFlowCases[] = {
    {"WrongState", "wrong_state", "grant", BrowserFake::Address::AsGiven, Kind::StateMismatch, "belongs to no sign-in"},
    {"AccessDenied", "deny", "grant", BrowserFake::Address::AsGiven, Kind::Denied, "refused"},
    // The server saw no challenge, so it refuses the verifier: what a flow without PKCE meets.
    {"ChallengeNotSeenByTheServer", "grant", "grant", BrowserFake::Address::WithoutPkce, Kind::Refused, "invalid_grant"},
    {"CodeRefused", "grant", "invalid_grant", BrowserFake::Address::AsGiven, Kind::Refused, "invalid_grant"},
    {"TokenAnswerNotJson", "grant", "raw", BrowserFake::Address::AsGiven, Kind::BadReply, "not a JSON object"},
};

// The lambda names each instance after its row, so a failure reads as
// Cases/FailedFlowTest.EndsWithItsErrorAndStoresNothing/WrongState.
INSTANTIATE_TEST_SUITE_P(Cases, FailedFlowTest, ::testing::ValuesIn(FailedFlowCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthorizationFlowTest, TokenEndpointThatDoesNotListenIsUnreachable)
{
    // A free loopback port with nothing listening: the refused connection must surface as
    // Unreachable, not as a timeout.
    provider.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(testsupport::freeLoopbackPort()));
    BrowserFake browser;
    const std::optional<OAuthError> error = signInWith(browser);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::Unreachable) << error->what();
    expectNoSecretIn(error->message());
}

TEST_F(AuthorizationFlowTest, HangingTokenEndpointTimesOut)
{
    // In "hang" mode the token request is held open. authorize is called directly with 1000 ms,
    // and the whole call must end within 5000 ms, well short of the fixture's 20000 ms limit.
    server.setMode({{QStringLiteral("token"), QStringLiteral("hang")}});
    BrowserFake browser;
    // For this scope the override sends the flow's URL opening to the fake browser.
    const ui::UrlOpenerOverride opener(browser);
    QElapsedTimer clock;
    clock.start();
    try {
        oauth::authorize(provider, 1000);
        FAIL() << "the flow did not time out";
    } catch (const OAuthError &e) {
        EXPECT_EQ(e.kind(), Kind::TimedOut) << e.what();
    }
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(AuthorizationFlowTest, ProviderWithoutClientIdSendsNothing)
{
    // With no client id the flow must fail as NotConfigured before it opens the browser or sends
    // any request.
    provider.clientId.clear();
    BrowserFake browser;
    const std::optional<OAuthError> error = signInWith(browser);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::NotConfigured);
    EXPECT_TRUE(browser.opened().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
