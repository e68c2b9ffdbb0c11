/*
 * Tests oauth::accessToken against the fixture's local OAuth server. A stored token is returned as
 * it is until it expires or comes within the renewal margin, and then it is renewed with the
 * stored refresh token. The fixture signs in and stores a token set under dir. Each test then
 * calls accessToken, possibly after setting the server's refresh mode, and checks three things:
 * the token returned, the error kind, and how many refresh requests the server logged. Bad,
 * hanging or revoked renewals must end in a typed OAuthError whose message holds no secret, and
 * the stored tokens must be left as they were.
 */
#include "OAuthFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

using oauth::OAuthError;
using Kind = OAuthError::Kind;

constexpr int ShortLifetimeSeconds = 2;
// Renews whatever is stored, which lives for an hour at most in these tests.
constexpr int RenewAlwaysMarginSeconds = 2 * 60 * 60;

class AccessTokenTest : public OAuthFixture {
protected:
    QString accessToken(const oauth::AccessTokenOptions &options = {})
    {
        // Reads and updates the token set stored under dir.path() for the fixture's provider and
        // Login.
        return oauth::accessToken(dir.path(), provider, Login, options);
    }

    // Returns the OAuthError thrown, or nullopt when accessToken succeeded.
    std::optional<OAuthError> accessTokenError(const oauth::AccessTokenOptions &options)
    {
        try {
            accessToken(options);
        } catch (const OAuthError &e) {
            return e;
        }
        return std::nullopt;
    }

    qsizetype refreshRequests() const
    {
        qsizetype count = 0;
        // Only token requests with grant_type refresh_token count, so the sign-in's own token
        // request is left out; each match adds 1.
        for (const auto &request : server.requests(QStringLiteral("/token")))
            count += request.params.value(QStringLiteral("grant_type")) == QLatin1String("refresh_token");
        return count;
    }
};

TEST_F(AccessTokenTest, StoredTokenIsUsedUntilItExpires)
{
    signIn();
    const QString first = accessToken();
    EXPECT_EQ(first, stored()->accessToken);
    // A second call returns the same token without asking the server.
    EXPECT_EQ(accessToken(), first);
    EXPECT_EQ(refreshRequests(), 0);
}

TEST_F(AccessTokenTest, ExpiredTokenIsRenewedOnceWithTheStoredRefreshToken)
{
    signIn({{QStringLiteral("expires_in"), ShortLifetimeSeconds}});
    const oauth::TokenSet before = *stored();
    // Sleeps 100 ms past the 2-second lifetime, so the token has surely expired.
    QThread::msleep(ShortLifetimeSeconds * 1000 + 100);
    oauth::AccessTokenOptions noMargin;
    // A margin of zero means only the expiry itself triggers renewal.
    noMargin.renewalMarginSeconds = 0;
    const QString renewed = accessToken(noMargin);
    EXPECT_NE(renewed, before.accessToken);
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_EQ(server.requests(QStringLiteral("/token")).last().params.value(QStringLiteral("refresh_token")),
              before.refreshToken);
    EXPECT_EQ(stored()->accessToken, renewed);
    // The refresh token stays the same after the renewal.
    EXPECT_EQ(stored()->refreshToken, before.refreshToken);
    EXPECT_EQ(accessToken(noMargin), renewed);
    // The renewed token is stored, so this call makes no second request.
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(AccessTokenTest, TokenWithinTheMarginOfItsExpiryIsRenewed)
{
    // 30 seconds left is inside the 60-second margin, so the token is renewed before it expires.
    signIn({{QStringLiteral("expires_in"), 30}});
    oauth::AccessTokenOptions options;
    options.renewalMarginSeconds = 60;
    const QString before = stored()->accessToken;
    EXPECT_NE(accessToken(options), before);
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(AccessTokenTest, AccountNeverSignedInAsksForASignIn)
{
    const std::optional<OAuthError> error = accessTokenError({});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::ReauthorizationNeeded);
    // Nothing stored means the call fails without making any request at all.
    EXPECT_TRUE(server.requests().isEmpty());
}

struct HostileReplyCase {
    const char *name;
    int status;
    const char *contentType;
    QByteArray body;
};

class HostileReplyTest : public AccessTokenTest, public ::testing::WithParamInterface<HostileReplyCase> {};

// A refresh answer that is no valid Bearer grant is refused; the stored tokens stay.
TEST_P(HostileReplyTest, IsRefusedAndTheStoredTokensStay)
{
    signIn();
    const oauth::TokenSet before = *stored();
    const HostileReplyCase &c = GetParam();
    server.setMode({{QStringLiteral("refresh"), QStringLiteral("raw")}, {QStringLiteral("raw_status"), c.status},
                    {QStringLiteral("raw_content_type"), QLatin1String(c.contentType)},
                    {QStringLiteral("raw_body"), QString::fromLatin1(c.body)}});
    // The options are, in order: the renewal margin, a timeout, and a stop predicate (here empty).
    const std::optional<OAuthError> error = accessTokenError({RenewAlwaysMarginSeconds, 10000, {}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::BadReply) << error->what();
    // The token value in the bad reply must never be copied into the error text.
    EXPECT_FALSE(error->message().contains(QStringLiteral("at-hostile"))) << error->what();
    expectNoSecretIn(error->message());
    EXPECT_EQ(stored()->accessToken, before.accessToken);
    // A failed renewal leaves the stored token set as it was.
    EXPECT_EQ(stored()->refreshToken, before.refreshToken);
}

const char Json[] = "application/json";

// Each body carries the marker at-hostile so any leak of its contents into the message is caught.
// The cases cover wrong JSON shapes, wrong field types, token type or lifetime, a line break in
// the token, a body over 100 KiB that is otherwise a valid grant, and error replies.
const HostileReplyCase HostileReplyCases[] = {
    {"NotJson", 200, "text/html", "<html>at-hostile</html>"},
    {"JsonArray", 200, Json, R"(["at-hostile"])"},
    {"MissingAccessToken", 200, Json, R"({"token_type":"Bearer","expires_in":3600})"},
    {"AccessTokenNumber", 200, Json, R"({"access_token":12345,"token_type":"Bearer","expires_in":3600})"},
    {"AccessTokenWithLineBreak", 200, Json, R"({"access_token":"at-hostile\r\nQUIT","token_type":"Bearer","expires_in":3600})"},
    {"MissingTokenType", 200, Json, R"({"access_token":"at-hostile","expires_in":3600})"},
    {"MacTokenType", 200, Json, R"({"access_token":"at-hostile","token_type":"mac","expires_in":3600})"},
    {"MissingExpiresIn", 200, Json, R"({"access_token":"at-hostile","token_type":"Bearer"})"},
    {"ExpiresInText", 200, Json, R"({"access_token":"at-hostile","token_type":"Bearer","expires_in":"3600"})"},
    {"HugeExpiresIn", 200, Json, R"({"access_token":"at-hostile","token_type":"Bearer","expires_in":1e12})"},
    {"NegativeExpiresIn", 200, Json, R"({"access_token":"at-hostile","token_type":"Bearer","expires_in":-5})"},
    {"FractionalExpiresIn", 200, Json, R"({"access_token":"at-hostile","token_type":"Bearer","expires_in":0.5})"},
    {"RefreshTokenNumber", 200, Json,
     R"({"access_token":"at-hostile","token_type":"Bearer","expires_in":60,"refresh_token":7})"},
    {"Oversized", 200, Json,
     R"({"access_token":"at-hostile","token_type":"Bearer","expires_in":60,"pad":")" + QByteArray(100 * 1024, 'x') + R"("})"},
    {"ServerErrorWithoutOAuthError", 500, "text/plain", "at-hostile"},
    {"ErrorCodeEchoingAToken", 400, Json, R"({"error":"at-hostile.Token+123"})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileReplyTest, ::testing::ValuesIn(HostileReplyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The engines run on worker threads that have no event loop and were not started by Qt.
TEST_F(AccessTokenTest, RenewsOnAPlainThreadWithoutEventLoop)
{
    signIn();
    const QString before = stored()->accessToken;
    QString renewed;
    std::optional<OAuthError> error;
    // std::thread, not QThread, so the renewal runs with no Qt event loop on its thread.
    std::thread worker([&] {
        try {
            renewed = accessToken({RenewAlwaysMarginSeconds, 10000, {}});
        } catch (const OAuthError &e) {
            error = e;
        }
    });
    worker.join();
    // Any OAuthError caught on the worker is reported here, after join.
    ASSERT_FALSE(error) << error->what();
    EXPECT_TRUE(renewed.startsWith(QStringLiteral("at-")));
    EXPECT_NE(renewed, before);
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(AccessTokenTest, StopRequestEndsAHangingRenewalPromptly)
{
    signIn();
    server.setMode({{QStringLiteral("refresh"), QStringLiteral("hang")}});
    std::atomic<bool> stop = false;
    std::optional<OAuthError> error;
    QElapsedTimer clock;
    std::thread worker([&] {
        clock.start();
        // The stop predicate is polled during the renewal; the 60-second timeout is far longer
        // than the test allows.
        error = accessTokenError({RenewAlwaysMarginSeconds, 60000, [&] { return stop.load(); }});
    });
    // Stop only once the renewal hangs at the server.
    const QDeadlineTimer requested(5000);
    // Polls for up to 5 seconds until the server has logged the refresh request, so stop is set
    // while the request hangs, not before it is sent.
    while (refreshRequests() == 0 && !requested.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(refreshRequests(), 1);
    stop = true;
    worker.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::Cancelled) << error->what();
    // The clock starts on the worker and is read only after join. Under 1.5 seconds shows that
    // stop, not the 60-second timeout, ended the wait.
    EXPECT_LT(clock.elapsed(), 1500);
}

struct FailedRenewalCase {
    const char *name;
    const char *refresh;
    int timeoutMs;
    Kind kind;
};

class FailedRenewalTest : public AccessTokenTest, public ::testing::WithParamInterface<FailedRenewalCase> {};

TEST_P(FailedRenewalTest, EndsWithItsError)
{
    signIn();
    server.setMode({{QStringLiteral("refresh"), QLatin1String(GetParam().refresh)}});
    const std::optional<OAuthError> error = accessTokenError({RenewAlwaysMarginSeconds, GetParam().timeoutMs, {}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), GetParam().kind) << error->what();
    expectNoSecretIn(error->message());
}

// invalid_grant means the refresh token was revoked and maps to ReauthorizationNeeded; a hang with
// a 500 ms timeout maps to TimedOut.
const FailedRenewalCase FailedRenewalCases[] = {
    // The callers tell the user to sign in again.
    {"RevokedRefreshToken", "invalid_grant", 10000, Kind::ReauthorizationNeeded},
    {"HangingEndpoint", "hang", 500, Kind::TimedOut},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailedRenewalTest, ::testing::ValuesIn(FailedRenewalCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
