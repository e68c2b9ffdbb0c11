/*
 * Tables check the smaller security helpers used by the mail clients. They cover reading and
 * writing the security mode words, the choice of TLS plan from mode, port and protocol, reading
 * and showing certificate fingerprints, the pinned-certificate verdict, EHLO extension parsing,
 * and the SASL responses with the exchange SaslLogin carries out. Every table is a list of named
 * rows run through GoogleTest value parameters, and caseName supplies the test names.
 */
#include "platform/net/Sasl.h"
#include "platform/net/Security.h"
#include "platform/net/SmtpExtensions.h"
#include "platform/net/TlsCertificate.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

// Works for any row type that has a `name` field convertible to std::string.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// Security modes as text

struct SecurityTextCase {
    const char *name;
    QString text;
    std::optional<Security> mode;
};

void PrintTo(const SecurityTextCase &c, std::ostream *out) { *out << c.name; }

// Text is trimmed and compared without regard to case, and only the four whole words are accepted.
// A prefix, inner blank, trailing text, embedded NUL or "ssl" gives no mode.
const SecurityTextCase securityTextCases[] = {
    {"Auto", QStringLiteral("auto"), Security::Auto},
    {"None", QStringLiteral("none"), Security::None},
    {"StartTls", QStringLiteral("starttls"), Security::StartTls},
    {"Tls", QStringLiteral("tls"), Security::Tls},
    {"UpperCaseAndBlanks", QStringLiteral("  STARTTLS\t"), Security::StartTls},
    {"Empty", QString(), std::nullopt},
    {"SslIsNotAName", QStringLiteral("ssl"), std::nullopt},
    {"Prefix", QStringLiteral("start"), std::nullopt},
    {"TrailingGarbage", QStringLiteral("tls;none"), std::nullopt},
    {"InnerBlank", QStringLiteral("start tls"), std::nullopt},
    {"NulInside", QStringLiteral("tls") + QChar(0), std::nullopt},
};

class SecurityTextTest : public ::testing::TestWithParam<SecurityTextCase> {};

TEST_P(SecurityTextTest, ParsesAndFormatsBack)
{
    const SecurityTextCase &c = GetParam();
    EXPECT_EQ(parseSecurity(c.text), c.mode);
    if (c.mode) {
        // Formatting gives back the trimmed lower-case word. For example, "  STARTTLS\t" parses to
        // StartTls, which is written as "starttls".
        EXPECT_EQ(securityText(*c.mode), c.text.trimmed().toLower());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, SecurityTextTest, ::testing::ValuesIn(securityTextCases), caseName<SecurityTextCase>);

struct PlanCase {
    const char *name;
    Security mode;
    quint16 port;
    MailProtocol protocol;
    SecurityPlan plan;
};

void PrintTo(const PlanCase &c, std::ostream *out) { *out << c.name; }

// Auto means implicit TLS only on the protocol's own TLS port (995 for POP3, 993 for IMAP, 465 for
// SMTP). Another protocol's TLS port gets StartTlsIfOffered. None stays plain even on 995,
// StartTls is required on any port, and Tls is implicit on any port.
const PlanCase planCases[] = {
    {"AutoPop3s", Security::Auto, 995, MailProtocol::Pop3, SecurityPlan::ImplicitTls},
    {"AutoImaps", Security::Auto, 993, MailProtocol::Imap, SecurityPlan::ImplicitTls},
    {"AutoSmtps", Security::Auto, 465, MailProtocol::Smtp, SecurityPlan::ImplicitTls},
    {"AutoPop3Plain", Security::Auto, 110, MailProtocol::Pop3, SecurityPlan::StartTlsIfOffered},
    {"AutoSubmission", Security::Auto, 587, MailProtocol::Smtp, SecurityPlan::StartTlsIfOffered},
    {"AutoSmtpsPortForPop3IsNoTls", Security::Auto, 465, MailProtocol::Pop3, SecurityPlan::StartTlsIfOffered},
    {"AutoPop3sPortForSmtpIsNoTls", Security::Auto, 995, MailProtocol::Smtp, SecurityPlan::StartTlsIfOffered},
    {"NoneOn995StaysPlain", Security::None, 995, MailProtocol::Pop3, SecurityPlan::Plain},
    {"StartTlsOn995", Security::StartTls, 995, MailProtocol::Pop3, SecurityPlan::StartTlsRequired},
    {"TlsOnAnyPort", Security::Tls, 2525, MailProtocol::Smtp, SecurityPlan::ImplicitTls},
};

class SecurityPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SecurityPlanTest, FollowsModeAndPort)
{
    const PlanCase &c = GetParam();
    EXPECT_EQ(effectiveSecurity(c.mode, c.port, c.protocol), c.plan);
}

INSTANTIATE_TEST_SUITE_P(Plans, SecurityPlanTest, ::testing::ValuesIn(planCases), caseName<PlanCase>);

// Fingerprints

const QByteArray digestHex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

struct FingerprintCase {
    const char *name;
    QByteArray text;
    bool valid;
};

void PrintTo(const FingerprintCase &c, std::ostream *out) { *out << c.name; }

// Joins each pair of hex digits with a colon, so "abcd" becomes "ab:cd".
QByteArray withColons(const QByteArray &hex)
{
    QByteArray text;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        text += (i ? ":" : "") + hex.mid(i, 2);
    return text;
}

// Accepted text is exactly 64 hex digits in either case, with colons, blanks and tabs allowed
// between them. A dash, a NUL byte, a prefix, a non-hex digit, or any other digit count gives
// nothing.
const FingerprintCase fingerprintCases[] = {
    {"LowerHex", digestHex, true},
    {"UpperWithColonsAsOpensslPrintsIt", withColons(digestHex.toUpper()), true},
    {"BlanksAndTabs", " " + digestHex.left(10) + " \t" + digestHex.mid(10) + " ", true},
    {"OneDigitShort", digestHex.chopped(1), false},
    {"OneDigitTooMany", digestHex + "0", false},
    {"Sha1Length", digestHex.left(40), false},
    {"NotHex", digestHex.chopped(1) + "g", false},
    {"Empty", "", false},
    {"OnlyColons", ":::", false},
    {"DashSeparated", digestHex.left(32) + "-" + digestHex.mid(32), false},
    {"NulByte", digestHex.left(32) + QByteArray(1, '\0') + digestHex.mid(32), false},
    {"Prefixed", "sha256:" + digestHex, false},
};

class FingerprintTest : public ::testing::TestWithParam<FingerprintCase> {};

TEST_P(FingerprintTest, GivesTheDigestOrNothing)
{
    const FingerprintCase &c = GetParam();
    const std::optional<QByteArray> digest = parseFingerprint(c.text);
    // ASSERT stops the test before the digest is dereferenced when it is unexpectedly missing.
    ASSERT_EQ(digest.has_value(), c.valid);
    if (digest) {
        // The parsed digest is the raw bytes, so it is turned back into lower-case hex for
        // comparison.
        EXPECT_EQ(digest->toHex(), digestHex);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FingerprintTest, ::testing::ValuesIn(fingerprintCases), caseName<FingerprintCase>);

TEST(FingerprintTextTest, ShowsTheDigestAsOpensslPrintsItAndReadsBack)
{
    const QByteArray digest = QByteArray::fromHex(digestHex);
    // The shown form is upper-case pairs joined by colons, and it must parse back to the same
    // bytes.
    const QString shown = fingerprintText(digest);
    EXPECT_EQ(shown.toLatin1(), withColons(digestHex.toUpper()));
    EXPECT_EQ(parseFingerprint(shown.toLatin1()), digest);
}

struct VerdictCase {
    const char *name;
    std::optional<QByteArray> pin;
    QStringList chainErrors;
    CertificateVerdict verdict;
};

void PrintTo(const VerdictCase &c, std::ostream *out) { *out << c.name; }

const QByteArray peerDigest = QByteArray::fromHex(digestHex);
// Same length as the peer's digest but different content, so only the comparison itself can refuse
// it.
const QByteArray otherDigest = QByteArray(32, '\x01');
const QString notPinned = QStringLiteral("the certificate is not the one pinned for this account");

// When a pin is present it decides alone: a matching digest is accepted despite chain errors, and
// a mismatch is refused even with a clean chain. Without a pin, any chain error refuses, and the
// errors are joined with "; " in the reason.
const VerdictCase verdictCases[] = {
    {"VerifiedWithoutPin", std::nullopt, {}, {true, {}}},
    {"ChainErrorsWithoutPin", std::nullopt,
     {QStringLiteral("The certificate is self-signed, and untrusted"), QStringLiteral("The host name did not match")},
     {false, QStringLiteral("The certificate is self-signed, and untrusted; The host name did not match")}},
    {"PinnedSelfSignedAccepted", peerDigest, {QStringLiteral("The certificate is self-signed, and untrusted")}, {true, {}}},
    {"PinMismatchRefusedThoughTheChainVerifies", otherDigest, {}, {false, notPinned}},
    {"PinMismatchWithChainErrors", otherDigest, {QStringLiteral("The certificate has expired")}, {false, notPinned}},
};

class CertificateVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(CertificateVerdictTest, PinDecidesAlone)
{
    const VerdictCase &c = GetParam();
    const CertificateVerdict verdict = certificateVerdict(c.pin, peerDigest, c.chainErrors);
    EXPECT_EQ(verdict.accepted, c.verdict.accepted);
    EXPECT_EQ(verdict.reason, c.verdict.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateVerdictTest, ::testing::ValuesIn(verdictCases), caseName<VerdictCase>);

// EHLO extensions

struct ExtensionsCase {
    const char *name;
    QList<QByteArray> lines;
    bool startTls;
    bool auth;
    bool plain;
    bool login;
    QList<QByteArray> sizeParameters;
};

void PrintTo(const ExtensionsCase &c, std::ostream *out) { *out << c.name; }

// The first line is the greeting and never holds a keyword. Later lines are read after their
// four-byte "250-" or "250 " prefix, and lines shorter than that are skipped. Keywords and
// mechanisms are matched ignoring case and only as whole words. A keyword of 100 bytes drops its
// whole line, so the STARTTLS after it is not seen. Parameters are split on runs of blanks.
const ExtensionsCase extensionsCases[] = {
    {"Typical",
     {"250-mx.example greets you", "250-PIPELINING", "250-SIZE 10240000", "250-STARTTLS", "250-AUTH PLAIN LOGIN",
      "250 8BITMIME"},
     true, true, true, true, {"10240000"}},
    {"GreetingLineIsNoKeyword", {"250 STARTTLS AUTH"}, false, false, false, false, {}},
    {"LowerCaseKeywordsAndMechanisms", {"250-mx", "250-starttls", "250 auth login"}, true, true, false, true, {}},
    {"AuthWithoutMechanisms", {"250-mx", "250 AUTH"}, false, true, false, false, {}},
    {"MechanismIsAWholeWord", {"250-mx", "250 AUTH PLAINX XLOGIN"}, false, true, false, false, {}},
    {"ShortAndEmptyLines", {"250-mx", "250-", "25", "250 SIZE"}, false, false, false, false, {}},
    {"OverlongKeywordLeftOut", {"250-mx", "250 " + QByteArray(100, 'A') + " STARTTLS"}, false, false, false, false, {}},
    {"ExtraBlanks", {"250-mx", "250-  AUTH   CRAM-MD5  PLAIN ", "250 STARTTLS  "}, true, true, true, false, {}},
    {"NoReply", {}, false, false, false, false, {}},
};

class SmtpExtensionsTest : public ::testing::TestWithParam<ExtensionsCase> {};

TEST_P(SmtpExtensionsTest, ReadsTheKeywords)
{
    const ExtensionsCase &c = GetParam();
    // The reply is built with code 250 and the row's lines.
    const SmtpExtensions extensions = SmtpExtensions::fromEhloReply({250, c.lines});
    EXPECT_EQ(extensions.startTls(), c.startTls);
    EXPECT_EQ(extensions.auth(), c.auth);
    EXPECT_EQ(extensions.authMechanism("PLAIN"), c.plain);
    // Mechanisms and parameters are asked for in mixed case, which checks that the lookups ignore
    // case.
    EXPECT_EQ(extensions.authMechanism("login"), c.login);
    EXPECT_EQ(extensions.parameters("size"), c.sizeParameters);
}

INSTANTIATE_TEST_SUITE_P(Replies, SmtpExtensionsTest, ::testing::ValuesIn(extensionsCases), caseName<ExtensionsCase>);

// SASL

TEST(SaslEncodingTest, PlainAndXOAuth2ResponsesAreTheirRfcForms)
{
    // The PLAIN response is NUL, user, NUL, password in UTF-8. So "jörg" with an empty password
    // gives 7 bytes: the ö as two bytes and a trailing NUL.
    EXPECT_EQ(saslPlainResponse(QStringLiteral("bob"), QStringLiteral("s3cret-Pass")).toBase64(),
              "AGJvYgBzM2NyZXQtUGFzcw==");
    EXPECT_EQ(saslPlainResponse(QStringLiteral("j\u00f6rg"), QString()), QByteArray("\0j\xc3\xb6rg\0", 7));
    EXPECT_EQ(xoauth2Response(QStringLiteral("bob"), "tok-123").toBase64(), "dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rLTEyMwEB");
}

// What a login sends: its AUTH line, then its answer to each challenge in turn.
struct SaslCase {
    const char *name;
    SaslLogin login;
    qsizetype maxCommandBytes;
    QList<QByteArray> challenges;
    QList<QByteArray> sent;
    QString serverError;
};

void PrintTo(const SaslCase &c, std::ostream *out) { *out << c.name; }

const QByteArray googleError
    = "eyJzdGF0dXMiOiAiNDAxIiwgInNjaGVtZXMiOiAiYmVhcmVyIiwgInNjb3BlIjogImh0dHBzOi8vbWFpbC5nb29nbGUuY29tLyJ9";

// commandLine puts the initial response on the AUTH line only if the whole line fits the limit.
// "AUTH PLAIN " plus a 24-character response exceeds 20, so it waits for the first challenge.
// PLAIN answers any further challenge with "*". LOGIN answers user, then password, then "*".
// XOAUTH2 answers a challenge with an empty line and reads the status and scope from it. A
// challenge that is not base64, that lacks a status, that is an array, or that runs to 8000 bytes
// yields "no error status given".
const SaslCase saslCases[] = {
    {"PlainOnTheAuthLine", SaslLogin::plain(QStringLiteral("bob"), QStringLiteral("s3cret-Pass")), 255, {},
     {"AUTH PLAIN AGJvYgBzM2NyZXQtUGFzcw=="}, {}},
    {"PlainTooLongWaitsForTheChallenge", SaslLogin::plain(QStringLiteral("bob"), QStringLiteral("s3cret-Pass")), 20,
     {""}, {"AUTH PLAIN", "AGJvYgBzM2NyZXQtUGFzcw=="}, {}},
    {"PlainCancelsAFurtherChallenge", SaslLogin::plain(QStringLiteral("bob"), QStringLiteral("s3cret-Pass")), 255,
     {"bW9yZT8="}, {"AUTH PLAIN AGJvYgBzM2NyZXQtUGFzcw==", "*"}, {}},
    {"LoginWithEmptyUserAndPassword", SaslLogin::login(QString(), QString()), 255, {"VXNlcm5hbWU6", "UGFzc3dvcmQ6"},
     {"AUTH LOGIN", "", ""}, {}},
    {"LoginAnswersUserThenPassword", SaslLogin::login(QStringLiteral("bob"), QStringLiteral("s3cret-Pass")), 255,
     {"VXNlcm5hbWU6", "UGFzc3dvcmQ6", "Pz8/"}, {"AUTH LOGIN", "Ym9i", "czNjcmV0LVBhc3M=", "*"}, {}},
    {"XOAuth2ErrorAnsweredWithAnEmptyLine", SaslLogin::xoauth2(QStringLiteral("bob"), "tok-123"), 255, {googleError},
     {"AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rLTEyMwEB", ""},
     QStringLiteral("status 401, scope https://mail.google.com/")},
    {"XOAuth2NumericStatus", SaslLogin::xoauth2(QStringLiteral("bob"), "t"), 255, {"eyJzdGF0dXMiOiA0MDB9"},
     {"AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdAEB", ""}, QStringLiteral("status 400")},
    {"XOAuth2ChallengeNotBase64", SaslLogin::xoauth2(QStringLiteral("bob"), "t"), 255, {"{not base64}"},
     {"AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdAEB", ""}, QStringLiteral("no error status given")},
    {"XOAuth2JsonWithoutStatus", SaslLogin::xoauth2(QStringLiteral("bob"), "t"), 255, {"eyJzY29wZSI6IngifQ=="},
     {"AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdAEB", ""}, QStringLiteral("no error status given")},
    {"XOAuth2JsonArray", SaslLogin::xoauth2(QStringLiteral("bob"), "t"), 255, {"WzEsMl0="},
     {"AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdAEB", ""}, QStringLiteral("no error status given")},
    {"XOAuth2HugeChallengeNotDecoded", SaslLogin::xoauth2(QStringLiteral("bob"), "t"), 255,
     {QByteArray(8000, 'A')}, {"AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdAEB", ""},
     QStringLiteral("no error status given")},
    {"XOAuth2LongTokenAfterTheChallenge", SaslLogin::xoauth2(QStringLiteral("bob"), QByteArray(300, 'k')), 255, {""},
     {"AUTH XOAUTH2", xoauth2Response(QStringLiteral("bob"), QByteArray(300, 'k')).toBase64()}, {}},
};

class SaslLoginTest : public ::testing::TestWithParam<SaslCase> {};

TEST_P(SaslLoginTest, SendsItsLines)
{
    const SaslCase &c = GetParam();
    // The row is const and the login moves on with each challenge it answers, so the test drives a
    // copy.
    SaslLogin login = c.login;
    QList<QByteArray> sent{login.commandLine(c.maxCommandBytes)};
    for (const QByteArray &challenge : c.challenges)
        sent.append(login.answer(challenge));
    EXPECT_EQ(sent, c.sent);
    // serverError stays empty unless an XOAUTH2 challenge was answered.
    EXPECT_EQ(login.serverError(), c.serverError);
}

INSTANTIATE_TEST_SUITE_P(Logins, SaslLoginTest, ::testing::ValuesIn(saslCases), caseName<SaslCase>);

} // namespace
