/*
 * Checks the APOP helpers: parseApopTimeStamp picks a stamp in angle brackets out of a server
 * greeting, and apopDigest hashes such a stamp together with a password into lowercase hex.
 */
#include "platform/net/Pop3Apop.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

struct TimeStampCase {
    const char *name;
    QByteArray greeting;
    std::optional<QByteArray> expected;
};

void PrintTo(const TimeStampCase &c, std::ostream *out)
{
    *out << c.name;
}

// A stamp counts only when it is closed, non-empty and free of blanks and control bytes; text
// around it is ignored, and of two stamps the first is taken. An unclosed, reversed or empty one,
// or an empty greeting, gives nullopt.
const TimeStampCase timeStampCases[] = {
    {"Rfc1939Example", "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>",
     "<1896.697170952@dbc.mtview.ca.us>"},
    {"TextAfterTheStamp", "+OK <1.2@host> ready for you", "<1.2@host>"},
    {"FirstOfTwo", "+OK <a@b> <c@d>", "<a@b>"},
    {"None", "+OK Dovecot ready.", std::nullopt},
    {"Unclosed", "+OK ready <1896.697170952@dbc", std::nullopt},
    {"Empty", "+OK ready <>", std::nullopt},
    {"BlankInside", "+OK see <our terms> first", std::nullopt},
    {"CloseBeforeOpen", "+OK > <", std::nullopt},
    {"ControlByteInside", QByteArray("+OK <a\x01" "b@c>"), std::nullopt},
    {"EmptyGreeting", "", std::nullopt},
};

class ApopTimeStampTest : public ::testing::TestWithParam<TimeStampCase> {};

TEST_P(ApopTimeStampTest, FoundInTheGreeting)
{
    EXPECT_EQ(parseApopTimeStamp(GetParam().greeting), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApopTimeStampTest, ::testing::ValuesIn(timeStampCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ApopDigestTest, Rfc1939Example)
{
    // The result is compared as 32 characters of lowercase hex text.
    EXPECT_EQ(apopDigest("<1896.697170952@dbc.mtview.ca.us>", QStringLiteral("tanstaaf")),
              "c4c9334bac560ecc979e58001b3e22fb");
}

TEST(ApopDigestTest, PasswordTakenAsUtf8)
{
    // md5 of "<1@h>gr" followed by the UTF-8 bytes C3 BC C3 9F
    EXPECT_EQ(apopDigest("<1@h>", QStringLiteral(u"grüß")), "dd9518896aba81641d59bc44f4584fb1");
}

} // namespace
