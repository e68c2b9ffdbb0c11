/*
 * Pins down how matching walks a text from left to right. MatchAll concatenates whole matches, and
 * CollectMatches appends one group per match. Pattern offers a visitor that can stop early, the
 * first match, a match from an offset and a yes-or-no test. Empty modifiers give the defaults, so
 * ^ means the start of the text only.
 */
#include "RegexTestSupport.h"

namespace {

struct IterationCase {
    const char *name;
    QString pattern;
    QString text;
    QString matchAll;
    QStringList wholeMatches; // CollectMatches of group 0
};

const QString Smiley = QStringLiteral(u"\U0001F600");

// For "a*" on "baaac" the matches are empty at 0, "aaa" from 1 to 4, empty before c, and empty at
// the end. After an empty match the search moves on one character, and a whole surrogate pair
// counts as one, so no empty match lands inside the smiley. Matches never overlap, so "aaaaa"
// gives two "aa". A lone surrogate must give no match and must not loop forever.
const IterationCase iterationCases[] = {
    {"SeveralMatches", "\\d+", "a1b22c333", "122333", {"1", "22", "333"}},
    {"NoMatch", "\\d+", "abc", "", {}},
    {"EmptyText", "x", "", "", {}},
    {"EmptyMatchesStepOneCharacter", "a*", "baaac", "aaa", {"", "aaa", "", ""}},
    {"EmptyPatternMatchesEverywhere", "", "ab", "", {"", "", ""}},
    {"NextSearchStartsAtPreviousEnd", "aa", "aaaaa", "aaaa", {"aa", "aa"}},
    {"CaretOnlyAtTextStart", "^a", "aaa", "a", {"a"}},
    {"LookBehindSeesEarlierText", "(?<=a)b", "abab", "bb", {"b", "b"}},
    {"SurrogatePairAfterEmptyMatch", "x*", Smiley + "x", "x", {"", "x", ""}},
    {"SurrogatePairsBetweenMatches", "x*", Smiley + "x" + Smiley + "x", "xx", {"", "x", "", "x", ""}},
    {"SurrogatePairMatched", ".", Smiley + "a", Smiley + "a", {Smiley, "a"}},
    {"LoneSurrogateDoesNotHang", "x*", QString(QChar(0xD83D)) + "x", "", {}},
};

TEST(Iteration, MatchAllAndWholeMatchesLeftToRight)
{
    for (const IterationCase &c : iterationCases) {
        SCOPED_TRACE(c.name);
        QStringList collected;
        regex::CollectMatches(0, c.text, collected, "", c.pattern);
        EXPECT_EQ(regex::MatchAll(c.text, c.pattern, ""), c.matchAll);
        EXPECT_EQ(collected, c.wholeMatches);
    }
}

struct GroupCase {
    const char *name;
    QString pattern;
    int group;
    QString text;
    QStringList expected;
};

// A group that took no part in a match, or a number past the pattern's groups, still adds an empty
// entry for that match.
const GroupCase groupCases[] = {
    {"FirstGroupOfEachMatch", "(\\w)(\\d)", 1, "a1 b2 c3", {"a", "b", "c"}},
    {"SecondGroupOfEachMatch", "(\\w)(\\d)", 2, "a1 b2 c3", {"1", "2", "3"}},
    {"GroupWithoutPartGivesEmpty", "(a)|(b)", 2, "ab", {"", "b"}},
    {"OptionalGroupSkipped", "x(y)?", 1, "xyx", {"y", ""}},
    {"GroupBeyondPatternGivesEmpty", "a", 4, "aa", {"", ""}},
};

TEST(Iteration, CollectMatchesOfAGroup)
{
    for (const GroupCase &c : groupCases) {
        SCOPED_TRACE(c.name);
        QStringList collected;
        regex::CollectMatches(c.group, c.text, collected, "", c.pattern);
        EXPECT_EQ(collected, c.expected);
    }
}

TEST(Iteration, CollectMatchesAppendsToTheList)
{
    QStringList out{"kept"};
    regex::CollectMatches(0, "a1b2", out, "", "\\d");
    EXPECT_EQ(out, (QStringList{"kept", "1", "2"}));
}

TEST(Iteration, VisitorStopsEarly)
{
    const regex::Pattern digits = regex::Pattern::cached("\\d", "");
    QStringList seen;
    // Returning false stops the walk. After "1" the list has one entry and the callback returns
    // true; after "2" it has two and returns false, so 3 and 4 are never seen.
    digits.forEachMatch("1234", [&seen](const QRegularExpressionMatch &m) {
        seen.append(m.captured(0));
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (QStringList{"1", "2"}));
}

TEST(Iteration, FirstMatchAndMatchAt)
{
    const regex::Pattern word = regex::Pattern::cached("[a-z]+", "");
    EXPECT_EQ(word.firstMatch("12 ab cd"), "ab");
    EXPECT_EQ(word.firstMatch("123"), QString());
    EXPECT_EQ(word.matchAt("ab cd", 2).captured(0), "cd");
    // A negative offset is expected to search from the start of the text, and an offset past the
    // end gives no match.
    EXPECT_EQ(word.matchAt("ab cd", -3).captured(0), "ab");
    EXPECT_FALSE(word.matchAt("ab", 3).hasMatch());
    EXPECT_TRUE(word.matches("x"));
    EXPECT_FALSE(word.matches("1"));
}

} // namespace
