/*
 * Tests that regex::Pattern rejects bad patterns by throwing regex::Error. Its message must quote
 * the pattern, contain the engine's own error text and end with the error offset in the pattern as
 * written. The convenience forms must throw without changing their output list or adding anything
 * to the cache.
 */
#include "RegexTestSupport.h"

namespace {

struct ErrorCase {
    const char *name;
    QString pattern;
    QString modifiers;
    QString engineText;
    // Counted in UTF-16 units of the pattern as the caller wrote it, not of any form rewritten
    // before compiling.
    qsizetype offset; // in the pattern as written
};

// The Cyrillic patterns are 11 units long, so offset 11 is the end whether or not "-r" is given,
// which shows offsets map back to the written pattern. "[я-а]" fails at 3, just after the range.
const ErrorCase errorCases[] = {
    {"UnclosedGroup", "(abc", "", "missing closing parenthesis", 4},
    {"UnclosedClass", "[а-я", "", "missing terminating ] for character class", 4},
    {"BadRepeat", "a{2,1}", "", "numbers out of order in {} quantifier", 5},
    {"TrailingBackslash", "ab\\", "", "\\ at end of pattern", 3},
    {"NothingToRepeat", "*a", "", "quantifier does not follow a repeatable item", 0},
    {"ErrorAfterRewrittenClasses", "[а-я][А-Я](", "", "missing closing parenthesis", 11},
    {"ErrorAfterClassWithoutR", "[а-я][А-Я](", "-r", "missing closing parenthesis", 11},
    {"BadClassRange", "[я-а]", "", "range out of order in character class", 3},
};

TEST(Errors, RejectedPatternNamesPatternEngineTextAndOffset)
{
    for (const ErrorCase &c : errorCases) {
        SCOPED_TRACE(c.name);
        try {
            // Constructing the pattern must throw; ADD_FAILURE runs only when it does not.
            regex::Pattern(c.pattern, regex::parseModifiers(c.modifiers));
            ADD_FAILURE() << "pattern accepted";
        } catch (const regex::Error &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(u'"' + c.pattern + u'"')) << e.what();
            EXPECT_TRUE(message.contains(c.engineText)) << e.what();
            EXPECT_TRUE(message.endsWith(QStringLiteral(" at offset %1").arg(c.offset))) << e.what();
        }
    }
}

// A message built with QString::arg could take "%1%2" in the pattern for placeholders; the pattern
// must appear verbatim.
TEST(Errors, PercentSignsInPatternKeptInMessage)
{
    try {
        regex::Pattern("%1%2(", regex::Options{});
        ADD_FAILURE() << "pattern accepted";
    } catch (const regex::Error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("\"%1%2(\"")) << e.what();
    }
}

TEST(Errors, ConvenienceFormsThrowAndCacheNothing)
{
    regex::clearCache();
    // The list is seeded with "kept" so that a failing CollectMatches can be seen to leave it
    // unchanged.
    QStringList out{"kept"};
    EXPECT_THROW(regex::MatchAll("abc", "(", ""), regex::Error);
    EXPECT_THROW(regex::CollectMatches(0, "abc", out, "", "a)"), regex::Error);
    EXPECT_THROW(regex::Pattern::cached("(", regex::Options{}), regex::Error);
    EXPECT_EQ(out, QStringList{"kept"});
    // After three failed compiles the cache is still empty, so failed patterns are not stored.
    EXPECT_EQ(regex::cacheSize(), 0);
}

} // namespace
