/*
 * Checks the header-field patterns and rule templates against sample texts through MatchAll, which
 * joins every whole match with no separator, and CollectMatches, which gathers one group from each
 * match. The field modifiers turn on multi-line anchors, greediness and ignored case, and turn off
 * dot-all and Russian ranges. So ^ finds each header line, and . stops before a line end.
 */
#include "RegexTestSupport.h"

namespace {

const QString FieldModifiers = QStringLiteral("mgi-r-s");

// A line that starts with a tab or spaces continues the field above it, as with the second
// Received line, the second To address and "pills".
const QString Header = QStringLiteral(
        "Received: from relay\r\n"
        "\tby mx; Mon, 1 Jan 2024\r\n"
        "Received: from origin\r\n"
        "From: Seller <seller@example.com>\r\n"
        "X-Original-Subject: old\r\n"
        "To: a@example.org,\r\n"
        "  b@example.org\r\n"
        "Subject: cheap\r\n"
        " pills\r\n"
        "CC: c@example.org\r\n"
        "Comment:no blank\r\n"
        "Message-ID: <1@example.com>\r\n");

struct FieldCase {
    const char *name;
    QString pattern;
    QString header;
    QString expected; // MatchAll: the field with its folded lines, line breaks kept
};

// Traced for the Subject of Header: (.*) takes " cheap" and stops at the CR because dot-all is
// off. \r\n\s+(.*) then takes the break, the blank and "pills". The repetition ends at the next
// CRLF because "CC" starts without a blank. Both Received fields come out back to back, ^ keeps
// X-Subject from matching, the blank after "Cc:" refuses "Cc:x", and a lone LF also ends a line.
const FieldCase fieldCases[] = {
    {"FoldedSubjectKeepsBothLines", "^Subject:(.*)(\\r\\n\\s+(.*))*", Header,
     "Subject: cheap\r\n pills"},
    {"FieldNotPrefixOfLongerName", "^Subject:(.*)(\\r\\n\\s+(.*))*",
     "X-Subject: a\r\nSubject: b\r\n", "Subject: b"},
    {"NameInAnyCase", "^Subject:(.*)(\\r\\n\\s+(.*))*", "SUBJECT: Loud\r\n", "SUBJECT: Loud"},
    {"SingleLineStopsBeforeCrLf", "^From:(.*)(\\r\\n\\s+(.*))*", Header,
     "From: Seller <seller@example.com>"},
    {"TwoFoldedLines", "^To: (.*)(\\r\\n\\s+(.*))*", "To: a,\r\n b,\r\n\tc\r\nX: y\r\n",
     "To: a,\r\n b,\r\n\tc"},
    {"EveryOccurrenceConcatenated", "^Received: (.*)(\\r\\n\\s+(.*))*", Header,
     "Received: from relay\r\n\tby mx; Mon, 1 Jan 2024Received: from origin"},
    {"BlankAfterColonRequired", "^Cc: (.*)(\\r\\n\\s+(.*))*", "Cc:x\r\nCc: y\r\n", "Cc: y"},
    {"CommentRowCutsCommentLines", "^Comment:(.*)(\\r\\n\\s+(.*))*", Header, "Comment:no blank"},
    {"LastLineWithoutLineEnd", "^Subject:(.*)(\\r\\n\\s+(.*))*", "To: a\r\nSubject: end",
     "Subject: end"},
    {"MissingField", "^Reply-To:(.*)(\\r\\n\\s+(.*))*", Header, ""},
    {"LoneLineFeedsAlsoEndLines", "^Subject:(.*)(\\r\\n\\s+(.*))*", "To: a\nSubject: b\nX: c\n",
     "Subject: b"},
};

TEST(HeaderFields, BuiltInFieldPatternsOverCrLfHeaders)
{
    for (const FieldCase &c : fieldCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(regex::MatchAll(c.header, c.pattern, FieldModifiers), c.expected);
    }
}

TEST(HeaderFields, GroupsOfAFoldedField)
{
    const QString pattern = QStringLiteral("^Subject:(.*)(\\r\\n\\s+(.*))*");
    QStringList firstLines;
    QStringList lastFolds;
    // Group 1 keeps the blank after the colon because the pattern has none of its own. Group 3
    // sits inside a repeated group, so it holds the last folded line only.
    regex::CollectMatches(1, Header, firstLines, FieldModifiers, pattern);
    regex::CollectMatches(3, Header, lastFolds, FieldModifiers, pattern);
    EXPECT_EQ(firstLines, QStringList{" cheap"});
    EXPECT_EQ(lastFolds, QStringList{"pills"});
}

struct RuleCase {
    const char *name;
    QString templ;
    QString modifiers;
    QString fieldText; // a header field with its line breaks removed
    QString expected;  // MatchAll
};

// The templates use "mg-i-r-s" unless a case needs ignored case. \W must take a real character on
// each side, so a word at the very end of the text is missed, while the end-with template also
// accepts $. In "большаяскидка" the letter before the word is a word character, so \W fails there.
const RuleCase ruleCases[] = {
    {"ContainsAnywhere", "ject", "mgi-r-s", "Subject: hello", "ject"},
    {"ContainsEscapedDotIsLiteral", "a\\.b", "mgi-r-s", "Subject: axb", ""},
    {"ContainsWordNeedsCharacterAfter", "\\Wsale\\W", "mg-i-r-s", "Subject: big sale", ""},
    {"ContainsWordInMiddle", "\\Wsale\\W", "mg-i-r-s", "Subject: big sale now", " sale "},
    {"ContainsWordCaseKept", "\\WSALE\\W", "mg-i-r-s", "Subject: big sale now", ""},
    {"ContainsWordCaseIgnored", "\\WSALE\\W", "mgi-r-s", "Subject: big sale now", " sale "},
    {"EqualsWithBlanks", "^(.)*:(\\s)*hello(\\s)*\\Z", "mg-i-r-s", "Subject:  hello ",
     "Subject:  hello "},
    {"EqualsRefusesMore", "^(.)*:(\\s)*hello(\\s)*\\Z", "mg-i-r-s", "Subject: hello world", ""},
    {"StartWith", "\\Whello", "mg-i-r-s", "Subject: hello world", " hello"},
    {"EndWithAtEnd", "world(\\W|$|\\s)", "mg-i-r-s", "Subject: hello world", "world"},
    {"EndWithNotInsideWord", "wor(\\W|$|\\s)", "mg-i-r-s", "Subject: hello world", ""},
    {"ContainsWordCyrillic", "\\Wскидка\\W", "mg-i-r-s", "Subject: большая скидка!", " скидка!"},
    {"ContainsWordNotInsideCyrillicWord", "\\Wскидка\\W", "mg-i-r-s",
     "Subject: большаяскидка!", ""},
};

TEST(HeaderFields, BuiltInRuleTemplatesOverFieldTexts)
{
    for (const RuleCase &c : ruleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(regex::MatchAll(c.fieldText, c.templ, c.modifiers), c.expected);
    }
}

} // namespace
