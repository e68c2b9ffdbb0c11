/*
 * Tests the static TFilter helpers that build and apply filter expressions: case modifiers, sender
 * addresses, escaping content into a rule template, cleaning field text and collecting matches.
 * ExtractField is tested on the fixture's filter object, which has the built-in Fields table.
 */
#include "FilterFixture.h"

using filter::TFilter;

// Ignoring case turns -i into i, or appends i when there is none. Keeping case drops a bare i, so
// mgi-r-s becomes mg-r-s, but it never adds -i. IgnoresCase counts only an i that has no dash
// before it.
TEST(CaseMatchTest, ApplyCaseMatchFollowsTheModifierRules)
{
    struct Case {
        bool ignoreCase;
        const char *in;
        const char *out;
    } cases[] = {
        {true, "mg-i-r-s", "mgi-r-s"},  {false, "mgi-r-s", "mg-r-s"}, {true, "mg-ir-s", "mgir-s"},
        {true, "mgi-r-s", "mgi-r-s"},   {false, "mg-i-r-s", "mg-i-r-s"}, {true, "mg", "mgi"},
        {false, "", ""},                {true, "", "i"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFilter::ApplyCaseMatch(c.ignoreCase, c.in), c.out) << c.in << " " << c.ignoreCase;
    EXPECT_TRUE(TFilter::IgnoresCase("mgi-r-s"));
    EXPECT_FALSE(TFilter::IgnoresCase("mg-ir-s"));
    EXPECT_FALSE(TFilter::IgnoresCase("mg"));
}

// SenderAddress takes the address after <, with or without a closing >, and otherwise the trimmed
// input. ExtractEmail returns an address only when its domain has a dot, and an empty string
// otherwise.
TEST(AddressTest, SenderAddressAndExtractEmail)
{
    struct Case {
        const char *from;
        const char *sender;
        const char *email;
    } cases[] = {
        {"Ann Lee <ann@example.com>", "ann@example.com", "ann@example.com"},
        {"  bob@example.org  ", "bob@example.org", "bob@example.org"},
        {"\"x\" <broken@example.com", "broken@example.com", "broken@example.com"},
        {"odd> <a@b.cc>", "a@b.cc", "a@b.cc"},
        {"no address here", "no address here", ""},
        {"", "", ""},
        {"Mail <user.name-1@sub.domain.co.uk> (comment)", "user.name-1@sub.domain.co.uk",
         "user.name-1@sub.domain.co.uk"},
        {"local@nodot", "local@nodot", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TFilter::SenderAddress(c.from), c.sender) << c.from;
        EXPECT_EQ(TFilter::ExtractEmail(c.from), c.email) << c.from;
    }
}

// EscapeContent puts a backslash before each regex metacharacter. BuildExpression replaces only
// the first $& with the escaped content, and returns an empty template or one without $&
// unchanged. FieldText trims the text, joins a fold with one blank and drops control characters.
TEST(ExpressionBuildingTest, ContentIsEscapedAndPlacedOnce)
{
    EXPECT_EQ(TFilter::EscapeContent("a.b*(c)|[d]{e}^$?+\\"), "a\\.b\\*\\(c\\)\\|\\[d\\]\\{e\\}\\^\\$\\?\\+\\\\");
    EXPECT_EQ(TFilter::EscapeContent("plain-text/ok"), "plain-text/ok");
    EXPECT_EQ(TFilter::BuildExpression("\\W$&\\W$&", "a.b"), "\\Wa\\.b\\W$&");
    EXPECT_EQ(TFilter::BuildExpression("", "x"), "");
    EXPECT_EQ(TFilter::BuildExpression("^abc", "x"), "^abc");
    EXPECT_EQ(TFilter::FieldText("\r\n\t Subject: cheap\r\n pills \x01\r\n"), "Subject: cheap pills");
}

// Field id 3 is Subject, and its folded line is kept with the inner CRLF while the final one is
// dropped. Id 5 (Cc) is not in this header and id 99 has no row, so both give an empty string.
TEST_F(FilterFixture, ExtractFieldKeepsFoldedLines)
{
    const QString header = QStringLiteral("From: a@b.cc\r\nSubject: one\r\n two\r\nTo: x@y.zz\r\n");
    EXPECT_EQ(filterObject->ExtractField(header, 3), "Subject: one\r\n two");
    EXPECT_EQ(filterObject->ExtractField(header, 5), "");
    EXPECT_EQ(filterObject->ExtractField(header, 99), "");

    QStringList groups;
    // CollectMatches appends the first group of every match to the list, while MatchAll joins
    // every whole match into one string.
    TFilter::CollectMatches(1, "a1 b2 c3", groups, "", "([a-z])\\d");
    EXPECT_EQ(groups, QStringList({"a", "b", "c"}));
    EXPECT_EQ(TFilter::MatchAll("a1 b2 c3", "\\d", ""), "123");
}
