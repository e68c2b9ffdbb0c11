/*
 * Parameterised tables check the POP3 reply parsers: how a status line is classified, how STAT and
 * LIST/UIDL lines are read, how sizes are added, and how a CAPA listing is parsed. Each row holds
 * an input and the result expected from it. The tables fix the edge cases the client relies on: a
 * malformed number gives 0 or no entry, a value too large for its type is clamped rather than
 * wrapped or zeroed, and capability tags are matched regardless of case. The `PrintTo` overloads
 * and the name lambdas make GoogleTest report each row by its name.
 */
#include "platform/net/Pop3Replies.h"
#include "platform/net/Pop3Capabilities.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

// One status line, the kind it must be read as, and the text that must follow the status word.
struct StatusCase {
    const char *name;
    QByteArray line;
    Pop3StatusLine::Kind kind;
    QByteArray text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// dumping the struct's bytes on a failure.
void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << c.name;
}

// Only the exact upper-case words count, so "+ok" is Unknown. The text is whatever follows the
// status word and its blank, and it is empty for a bare status and for every Unknown line.
const StatusCase statusCases[] = {
    {"Positive", "+OK Dovecot ready.", Pop3StatusLine::Kind::Ok, "Dovecot ready."},
    {"BarePositive", "+OK", Pop3StatusLine::Kind::Ok, ""},
    {"Negative", "-ERR [AUTH] Authentication failed.", Pop3StatusLine::Kind::Error, "[AUTH] Authentication failed."},
    {"BareNegative", "-ERR", Pop3StatusLine::Kind::Error, ""},
    {"LowerCaseIsNoStatus", "+ok fine", Pop3StatusLine::Kind::Unknown, ""},
    {"Empty", "", Pop3StatusLine::Kind::Unknown, ""},
    {"Garbage", "HTTP/1.1 400 Bad Request", Pop3StatusLine::Kind::Unknown, ""},
};

class Pop3StatusLineTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Pop3StatusLineTest, TellsTheKindAndText)
{
    const Pop3StatusLine status = parsePop3StatusLine(GetParam().line);
    EXPECT_EQ(status.kind, GetParam().kind);
    EXPECT_EQ(status.text, GetParam().text);
}

// The row names become the test names, so they must be unique and made only of letters and digits,
// as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, Pop3StatusLineTest, ::testing::ValuesIn(statusCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct StatCase {
    const char *name;
    QByteArray text;
    Pop3Stat stat;
};

void PrintTo(const StatCase &c, std::ostream *out)
{
    *out << c.name;
}

// Count and size come from the first two blank-separated words, and further words are ignored. A
// word that is not an unsigned decimal, including one with "-" or "+", reads as 0. A count past an
// int is clamped to MaxMessageCount: for example 2147483648 is clamped while 2147483647 is kept.
// The size is 64-bit, so 5000000000 is kept and only a value past qint64 is clamped to its
// maximum.
const StatCase statCases[] = {
    {"Numbers", "3 3600", {3, 3600}},
    {"Zeros", "0 0", {0, 0}},
    {"Nothing", "", {0, 0}},
    {"CountOnly", "7", {7, 0}},
    {"ExtraBlanksAndText", "  2   120 messages", {2, 120}},
    {"NotNumbers", "many lots", {0, 0}},
    {"Negative", "-1 -5", {0, 0}},
    {"SignedPlus", "+4 +9", {0, 0}},
    // A count beyond an int is clamped, never taken as 0 (the listing then bounds it).
    {"CountBeyondAnyInteger", "99999999999999999999999 5", {MaxMessageCount, 5}},
    {"CountJustBeyondInt", "2147483648 7", {MaxMessageCount, 7}},
    {"LargestInt", "2147483647 7", {2147483647, 7}},
    {"LargeSize", "1 5000000000", {1, 5000000000}},
    {"SizeBeyondAnyInteger", "1 99999999999999999999999", {1, std::numeric_limits<qint64>::max()}},
};

class Pop3StatTest : public ::testing::TestWithParam<StatCase> {};

TEST_P(Pop3StatTest, ReadsCountAndSize)
{
    // The whole struct is compared at once, so a wrong count and a wrong size fail the same
    // expectation.
    EXPECT_EQ(parsePop3Stat(GetParam().text), GetParam().stat);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3StatTest, ::testing::ValuesIn(statCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ListingCase {
    const char *name;
    QByteArray text;
    std::optional<Pop3MessageSize> size;
    std::optional<Pop3MessageUid> uid;
};

void PrintTo(const ListingCase &c, std::ostream *out)
{
    *out << c.name;
}

// The same text is read both as a LIST line (number and size) and as a UIDL line (number and uid).
// A number of 0, or one past an int, gives neither. The uid is the second word taken as text, so
// "-3" is a uid but no size. A size at or beyond 1099511627776 becomes MaxMessageSizeBytes, and a
// missing second word gives neither result.
const ListingCase listingCases[] = {
    {"Plain", "2 200", Pop3MessageSize{2, 200}, Pop3MessageUid{2, "200"}},
    {"UidText", "1 000000016b20a657", std::nullopt, Pop3MessageUid{1, "000000016b20a657"}},
    {"TrailingText", "3 40 extra", Pop3MessageSize{3, 40}, Pop3MessageUid{3, "40"}},
    {"NumberZero", "0 10", std::nullopt, std::nullopt},
    {"NumberBeyondInt", "4294967297 10", std::nullopt, std::nullopt},
    {"MissingSecondWord", "5", std::nullopt, std::nullopt},
    {"NegativeSize", "1 -3", std::nullopt, Pop3MessageUid{1, "-3"}},
    {"SizeAtTheClamp", "1 1099511627776", Pop3MessageSize{1, MaxMessageSizeBytes}, Pop3MessageUid{1, "1099511627776"}},
    {"SizeBeyondTheClamp", "1 1099511627777", Pop3MessageSize{1, MaxMessageSizeBytes}, Pop3MessageUid{1, "1099511627777"}},
    {"SizeBeyondAnyInteger", "2 99999999999999999999999", Pop3MessageSize{2, MaxMessageSizeBytes},
     Pop3MessageUid{2, "99999999999999999999999"}},
    {"NumberBeyondAnyInteger", "99999999999999999999999 10", std::nullopt, std::nullopt},
    {"Empty", "", std::nullopt, std::nullopt},
};

class Pop3ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Pop3ListingTest, ReadsNumberedLines)
{
    // Both parsers read the same line, so each row states what a LIST listing and what a UIDL
    // listing would make of it.
    EXPECT_EQ(parsePop3MessageSize(GetParam().text), GetParam().size);
    EXPECT_EQ(parsePop3MessageUid(GetParam().text), GetParam().uid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3ListingTest, ::testing::ValuesIn(listingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// addSizes saturates instead of wrapping. For example, Largest - 1 plus 2 gives Largest rather
// than a negative number, and Largest plus Largest also gives Largest.
TEST(Pop3SizesTest, AddUpWithoutOverflow)
{
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    EXPECT_EQ(addSizes(2, 3), 5);
    EXPECT_EQ(addSizes(Largest - 1, 1), Largest);
    EXPECT_EQ(addSizes(Largest - 1, 2), Largest);
    EXPECT_EQ(addSizes(Largest, Largest), Largest);
}

} // namespace

namespace {

struct CapabilitiesCase {
    const char *name;
    QList<QByteArray> lines;
    QByteArray tag;
    bool listed;
    QList<QByteArray> arguments;
};

void PrintTo(const CapabilitiesCase &c, std::ostream *out)
{
    *out << c.name;
}

// The first word of a line is the tag and is matched ignoring case on both sides, and only as a
// whole word. Later words are its arguments, split on runs of blanks or tabs, so "PLAIN  XOAUTH2"
// gives two. Blank lines are skipped, and a 65-byte tag is not listed at all. Arguments are empty
// both for an absent tag and for a tag that has none.
const CapabilitiesCase capabilitiesCases[] = {
    {"Listed", {"TOP", "PIPELINING", "UIDL"}, "PIPELINING", true, {}},
    {"TagIgnoresCase", {"pipelining"}, "PIPELINING", true, {}},
    {"AskedInLowerCase", {"STLS"}, "stls", true, {}},
    {"NotListed", {"TOP", "UIDL"}, "STLS", false, {}},
    {"NoAnswer", {}, "TOP", false, {}},
    {"ArgumentsKept", {"SASL PLAIN  XOAUTH2", "IMPLEMENTATION Dovecot"}, "SASL", true, {"PLAIN", "XOAUTH2"}},
    {"BlankLinesSkipped", {"", "   ", "TOP"}, "TOP", true, {}},
    {"PrefixIsNoTag", {"PIPELININGX"}, "PIPELINING", false, {}},
    {"OverlongTagLeftOut", {QByteArray(65, 'A')}, QByteArray(65, 'A'), false, {}},
    {"TabsSeparate", {"SASL\tPLAIN"}, "SASL", true, {"PLAIN"}},
};

class Pop3CapabilitiesTest : public ::testing::TestWithParam<CapabilitiesCase> {};

TEST_P(Pop3CapabilitiesTest, ListsWhatTheServerNamed)
{
    // has() and arguments() query the same object, so a row also checks that both agree about
    // whether the tag is listed.
    const Pop3Capabilities capabilities = Pop3Capabilities::fromLines(GetParam().lines);
    EXPECT_EQ(capabilities.has(GetParam().tag), GetParam().listed);
    EXPECT_EQ(capabilities.arguments(GetParam().tag), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3CapabilitiesTest, ::testing::ValuesIn(capabilitiesCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
