/*
 * Pop3Client and TSMTPSend are driven against ScriptedServer transcripts covering the security
 * phase (STLS, STARTTLS) and the login (USER/PASS, AUTH PLAIN, AUTH LOGIN, XOAUTH2). Each row
 * gives a security mode, the exact server dialogue, the action that logs in, and the single
 * outcome text expected. The client lives in an inner scope, so it is destroyed and its connection
 * closed before finish() collects the server's findings. An empty list from finish() means the
 * client sent exactly the transcript's lines and nothing beyond them. Every outcome is also
 * checked to contain neither the password nor the token, and to report no certificate.
 */
#include "platform/net/Pop3Client.h"
#include "platform/net/TSMTPSend.h"

#include "NetTestSupport.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace net;
using nettest::ScriptedServer;

namespace {

const QString User = QStringLiteral("bob");
const QString Password = QStringLiteral("s3cret-Pass");
// This literal equals saslPlainResponse(User, Password).toBase64(), as checked in the SASL
// encoding test. Transcripts embed the literal, so a change in the encoding shows up as a
// transcript mismatch.
const QByteArray PlainResponse = "AGJvYgBzM2NyZXQtUGFzcw==";  // "\0bob\0s3cret-Pass"
const QByteArray Token = "ya29.token-of-bob";
// The base64 challenge a server sends after a refused XOAUTH2 login. The expected refusal texts in
// the XOAUTH2 rows are what the client makes of it.
const QByteArray GoogleError
    = "eyJzdGF0dXMiOiAiNDAxIiwgInNjaGVtZXMiOiAiYmVhcmVyIiwgInNjb3BlIjogImh0dHBzOi8vbWFpbC5nb29nbGUuY29tLyJ9";
// Long enough that "AUTH PLAIN" and its response pass the 255 bytes of RFC 5034.
const QString LongPassword(250, u'p');

// POP3: the security phase and the login. Each transcript ends where the client must stop;
// the server notes any line the client sends beyond it, so a case whose transcript has no
// USER, PASS or AUTH line shows that none was sent.

struct Pop3Case {
    const char *name;
    Security security;
    QList<QByteArray> transcript;
    // Runs after connectToServer has succeeded. It may throw Pop3Error, which the test turns into
    // its outcome text.
    std::function<void(Pop3Client &)> logIn;
    QString expected;  // "%1" stands for the server's port
};

void PrintTo(const Pop3Case &c, std::ostream *out)
{
    *out << c.name;
}

// The default login, sent as AUTH PLAIN, or as USER and PASS when AUTH is not possible.
void passwordLogin(Pop3Client &client)
{
    client.passwordLogin(User, Password);
}

// A greeting and a CAPA listing with USER and SASL PLAIN but no STLS. Rows append the steps they
// expect after it.
const QList<QByteArray> capaWithoutStls = {"S: +OK ready", "C: CAPA", "S: +OK", "S: USER", "S: SASL PLAIN", "S: ."};

// The expected text is "encrypted" or "plain", a comma and the last reply on success, or the error
// kind's name, a colon and the text for a Pop3Error. A refused CAPA counts as no STLS. In the "R:
// " row the go-ahead and a second line arrive in one write, so bytes are already buffered before
// the handshake. With LongPassword, the AUTH line would exceed 255 bytes, so the response follows
// the "+ " continuation. The client answers eight further challenges with "*" and gives up at the
// ninth.
const Pop3Case pop3Cases[] = {
    {"StlsRequiredButNotOfferedSendsNoLogin", Security::StartTls, capaWithoutStls, passwordLogin,
     "TlsFailed: 127.0.0.1:%1 offers no STLS, and the account requires a secure connection"},
    {"StlsRequiredAndCapaRefused", Security::StartTls, {"S: +OK ready", "C: CAPA", "S: -ERR unknown command"},
     passwordLogin, "TlsFailed: 127.0.0.1:%1 offers no STLS, and the account requires a secure connection"},
    {"StlsRefusedByTheServer", Security::Auto,
     {"S: +OK ready", "C: CAPA", "S: +OK", "S: STLS", "S: .", "C: STLS", "S: -ERR TLS not available now"},
     passwordLogin, "Refused: TLS not available now"},
    {"BytesAfterTheStlsGoAheadAreRefused", Security::Auto,
     {"S: +OK ready", "C: CAPA", "S: +OK", "S: STLS", "S: .", "C: STLS", "R: +OK Begin TLS\r\n+OK Logged in.\r\n"},
     passwordLogin, "TlsFailed: no secure connection to 127.0.0.1:%1: the server sent data before the TLS handshake"},
    {"AutoWithoutStlsStaysPlainAndUsesAuthPlain", Security::Auto,
     capaWithoutStls + QList<QByteArray>{"C: AUTH PLAIN " + PlainResponse, "S: +OK Logged in."}, passwordLogin,
     "plain, +OK Logged in."},
    {"AuthPlainAfterTheContinuation", Security::Auto,
     capaWithoutStls
         + QList<QByteArray>{"C: AUTH PLAIN", "S: + ",
                             "C: " + saslPlainResponse(User, LongPassword).toBase64(), "S: +OK Logged in."},
     [](Pop3Client &c) { c.passwordLogin(User, LongPassword); }, "plain, +OK Logged in."},
    {"AuthPlainRefused", Security::Auto,
     capaWithoutStls + QList<QByteArray>{"C: AUTH PLAIN " + PlainResponse, "S: -ERR [AUTH] Authentication failed."},
     passwordLogin, "Refused: [AUTH] Authentication failed."},
    {"CapaRefusedMeansUserAndPass", Security::Auto,
     {"S: +OK ready", "C: CAPA", "S: -ERR what?", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: +OK in"},
     passwordLogin, "plain, +OK in"},
    {"NoneSendsNoCapa", Security::None, {"S: +OK ready", "C: USER bob", "S: +OK", "C: PASS s3cret-Pass", "S: +OK in"},
     passwordLogin, "plain, +OK in"},
    {"XOAuth2FailureIsAcknowledgedAndItsStatusReported", Security::Auto,
     {"S: +OK ready", "C: CAPA", "S: +OK", "S: SASL XOAUTH2", "S: .",
      "C: AUTH XOAUTH2 " + xoauth2Response(User, Token).toBase64(), "S: + " + GoogleError, "C: ",
      "S: -ERR [AUTH] Invalid credentials"},
     [](Pop3Client &c) { c.authenticate(SaslLogin::xoauth2(User, Token)); },
     "Refused: XOAUTH2 login refused: status 401, scope https://mail.google.com/"},
    {"XOAuth2StatusWithControlCharactersIsShownWithoutThem", Security::Auto,
     {"S: +OK ready", "C: CAPA", "S: +OK", "S: SASL XOAUTH2", "S: .",
      "C: AUTH XOAUTH2 " + xoauth2Response(User, Token).toBase64(),
      "S: + " + QByteArray(R"({"status": "401\r\nERR forged", "scope": "a\u202eb"})").toBase64(), "C: ",
      "S: -ERR [AUTH] Invalid credentials"},
     [](Pop3Client &c) { c.authenticate(SaslLogin::xoauth2(User, Token)); },
     QStringLiteral("Refused: XOAUTH2 login refused: status 401\uFFFD\uFFFDERR forged, scope a\uFFFDb")},
    {"XOAuth2Accepted", Security::Auto,
     {"S: +OK ready", "C: CAPA", "S: +OK", "S: SASL XOAUTH2", "S: .",
      "C: AUTH XOAUTH2 " + xoauth2Response(User, Token).toBase64(), "S: +OK Logged in."},
     [](Pop3Client &c) { c.authenticate(SaslLogin::xoauth2(User, Token)); }, "plain, +OK Logged in."},
    {"EndlessChallengesEndTheSession", Security::None,
     {"S: +OK ready", "C: AUTH PLAIN " + PlainResponse, "S: + ", "C: *", "S: + ", "C: *", "S: + ", "C: *", "S: + ",
      "C: *", "S: + ", "C: *", "S: + ", "C: *", "S: + ", "C: *", "S: + ", "C: *", "S: + "},
     [](Pop3Client &c) { c.authenticate(SaslLogin::plain(User, Password)); },
     "Malformed: the server sent challenge after challenge to AUTH"},
};

class Pop3SecureLoginTest : public ::testing::TestWithParam<Pop3Case> {};

TEST_P(Pop3SecureLoginTest, FollowsTheTranscript)
{
    const Pop3Case &c = GetParam();
    // The server is created first, so its port is known when the client connects.
    ScriptedServer server(c.transcript);
    QString seen;
    {
        Pop3Settings settings;
        settings.security = c.security;
        // This matches the server's wait, so neither side times out before the other has had its
        // chance.
        settings.connection.readTimeoutMsecs = 5000;
        Pop3Client client(settings);
        try {
            client.connectToServer(QStringLiteral("127.0.0.1"), server.port());
            c.logIn(client);
            seen = QStringLiteral("%1, %2")
                       .arg(client.isEncrypted() ? QStringLiteral("encrypted") : QStringLiteral("plain"),
                            QString::fromUtf8(client.lastReply()));
        } catch (const Pop3Error &error) {
            // kindName turns the error kind into the word that starts the expected text, such as
            // "TlsFailed" or "Refused".
            seen = nettest::kindName(error.kind()) + QStringLiteral(": ") + error.text();
            // No case completes a handshake, so no certificate is ever attached to an error.
            EXPECT_FALSE(error.certificate().has_value());
        }
    }
    EXPECT_EQ(seen, c.expected.arg(server.port()));
    EXPECT_FALSE(seen.contains(Password));
    EXPECT_FALSE(seen.contains(QString::fromLatin1(Token)));
    // This runs after the client's scope has closed. Otherwise the server would wait out the
    // silence and then report a client that did not close.
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transcripts, Pop3SecureLoginTest, ::testing::ValuesIn(pop3Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// SMTP through TSMTPSend: Login's TLS and AUTH steps.

struct SmtpCase {
    const char *name;
    Security security;
    QString userName;
    QList<QByteArray> transcript;
    QString expected;  // Login's result; "%1" stands for the server's port
    bool oauth2 = false;
    bool noToken = false;  // the token getter throws, as it does when a sign-in is needed
};

void PrintTo(const SmtpCase &c, std::ostream *out)
{
    *out << c.name;
}

QList<QByteArray> ehlo(const QList<QByteArray> &extensions, const QList<QByteArray> &steps)
{
    QList<QByteArray> transcript{"S: 220 mx.example ESMTP", "C: EHLO client.test"};
    transcript.append(extensions.isEmpty() ? "S: 250 mx.example" : "S: 250-mx.example");
    for (qsizetype i = 0; i < extensions.size(); ++i)
        transcript.append((i + 1 == extensions.size() ? "S: 250 " : "S: 250-") + extensions[i]);
    return transcript + steps;
}

// The expected text is "ok" or "failed", then ResultCode and ResultString. The code is 0 when the
// client refused on its own without a server reply, and otherwise it is the last reply, which is
// also the reply's text. A 500 to EHLO makes the client fall back to HELO, whose reply lists no
// extensions and so offers no STARTTLS. Without a token, the getter's exception text becomes the
// result.
const SmtpCase smtpCases[] = {
    // Security "none": the user chose plain text, and the login goes out in it.
    {"AuthPlainPreferred", Security::None, User,
     ehlo({"AUTH LOGIN PLAIN"}, {"C: AUTH PLAIN " + PlainResponse, "S: 235 2.7.0 Authentication successful"}),
     "ok 235 235 2.7.0 Authentication successful"},
    {"AuthLogin", Security::None, User,
     ehlo({"AUTH LOGIN"}, {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: Ym9i", "S: 334 UGFzc3dvcmQ6",
                           "C: czNjcmV0LVBhc3M=", "S: 235 2.7.0 ok"}),
     "ok 235 235 2.7.0 ok"},
    {"AuthRefused", Security::None, User,
     ehlo({"AUTH PLAIN"}, {"C: AUTH PLAIN " + PlainResponse, "S: 535 5.7.8 Authentication credentials invalid"}),
     "failed 535 535 5.7.8 Authentication credentials invalid"},
    {"NoAuthOfferedSendsNoLogin", Security::Auto, User, ehlo({"8BITMIME"}, {}), "ok 250 250 8BITMIME"},
    {"NoUserNameSendsNoLogin", Security::Auto, QString(), ehlo({"AUTH PLAIN"}, {}), "ok 250 250 AUTH PLAIN"},
    {"OnlyUnknownMechanisms", Security::None, User, ehlo({"AUTH CRAM-MD5"}, {}),
     "failed 0 127.0.0.1:%1 offers neither AUTH PLAIN nor AUTH LOGIN"},
    {"StartTlsRequiredButNotOfferedSendsNoLogin", Security::StartTls, User, ehlo({"AUTH PLAIN"}, {}),
     "failed 0 127.0.0.1:%1 offers no STARTTLS, and the account requires a secure connection"},
    {"StartTlsRequiredAfterHelo", Security::StartTls, User,
     {"S: 220 old.example", "C: EHLO client.test", "S: 500 what", "C: HELO client.test", "S: 250 old.example"},
     "failed 0 127.0.0.1:%1 offers no STARTTLS, and the account requires a secure connection"},
    {"StartTlsRefusedByTheServer", Security::StartTls, User,
     ehlo({"STARTTLS", "AUTH PLAIN"}, {"C: STARTTLS", "S: 454 4.7.0 TLS not available"}),
     "failed 454 454 4.7.0 TLS not available"},
    {"BytesAfterTheStartTlsGoAheadAreRefused", Security::Auto, User,
     ehlo({"STARTTLS", "AUTH PLAIN"}, {"C: STARTTLS", "R: 220 go ahead\r\n250 AUTH PLAIN\r\n"}),
     "failed 0 no secure connection to 127.0.0.1:%1: the server sent data before the TLS handshake"},
    {"NoneIgnoresStartTls", Security::None, User,
     ehlo({"STARTTLS", "AUTH PLAIN"}, {"C: AUTH PLAIN " + PlainResponse, "S: 235 ok"}), "ok 235 235 ok"},
    {"XOAuth2Failure", Security::None, User,
     ehlo({"AUTH XOAUTH2 PLAIN"}, {"C: AUTH XOAUTH2 " + xoauth2Response(User, Token).toBase64(),
                                   "S: 334 " + GoogleError, "C: ", "S: 535 5.7.8 Username and Password not accepted"}),
     "failed 535 535 5.7.8 Username and Password not accepted", true},
    {"XOAuth2WithoutATokenSendsNoLogin", Security::None, User, ehlo({"AUTH XOAUTH2 PLAIN"}, {}),
     "failed 0 no token: sign in again", true, true},
    // "auto" without STARTTLS (a man in the middle may have struck it): no login is sent.
    {"AutoWithoutStartTlsSendsNoPassword", Security::Auto, User, ehlo({"AUTH LOGIN PLAIN"}, {}),
     "failed 0 127.0.0.1:%1 offers no STARTTLS: the login is not sent over a connection that is not encrypted "
     "(only with the SMTP security \"none\")"},
    // ...and no token is asked for: the getter here would say "sign in again", which would not help.
    {"AutoWithoutStartTlsSendsNoToken", Security::Auto, User, ehlo({"AUTH XOAUTH2"}, {}),
     "failed 0 127.0.0.1:%1 offers no STARTTLS: the login is not sent over a connection that is not encrypted "
     "(only with the SMTP security \"none\")",
     true, true},
    {"AutoWithoutAuthSendsMailWithoutLogin", Security::Auto, User, ehlo({"8BITMIME"}, {}), "ok 250 250 8BITMIME"},
};

class SmtpSecureLoginTest : public ::testing::TestWithParam<SmtpCase> {};

TEST_P(SmtpSecureLoginTest, FollowsTheTranscript)
{
    const SmtpCase &c = GetParam();
    ScriptedServer server(c.transcript);
    QString seen;
    {
        // TSMTPSend is configured through public fields, and the SystemName value is the name the
        // transcripts expect after EHLO and HELO.
        TSMTPSend smtp;
        smtp.TargetHost = QStringLiteral("127.0.0.1");
        smtp.TargetPort = server.port();
        smtp.Timeout = 5000;
        smtp.SystemName = QStringLiteral("client.test");
        smtp.SecurityMode = c.security;
        smtp.UserName = c.userName;
        smtp.Password = Password;
        // AccessToken is set only for the XOAUTH2 rows. The throwing getter stands for a sign-in
        // that is needed, and its message becomes ResultString.
        if (c.noToken)
            smtp.AccessToken = []() -> QByteArray { throw std::runtime_error("no token: sign in again"); };
        else if (c.oauth2)
            smtp.AccessToken = [] { return Token; };
        // Login covers the greeting, EHLO or HELO, STARTTLS and AUTH, and sends no mail, so each
        // transcript ends after the login.
        const bool ok = smtp.Login();
        seen = QStringLiteral("%1 %2 %3")
                   .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed"))
                   .arg(smtp.ResultCode())
                   .arg(smtp.ResultString());
        // No row finishes a handshake, so the connection stays unencrypted and no certificate is
        // recorded.
        EXPECT_FALSE(smtp.Encrypted());
        EXPECT_FALSE(smtp.LastCertificate().has_value());
    }
    EXPECT_EQ(seen, c.expected.arg(server.port()));
    EXPECT_FALSE(seen.contains(Password));
    EXPECT_EQ(server.finish(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SmtpSecureLoginTest, ::testing::ValuesIn(smtpCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
