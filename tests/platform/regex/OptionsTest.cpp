/*
 * Checks how each modifier changes matching by running tables of patterns through allMatches.
 * allMatches joins every whole match with "|", so the expected text shows both what matches and
 * where one match ends and the next begins.
 */
#include "RegexTestSupport.h"

namespace {

struct OptionCase {
    const char *name;
    QString pattern;
    QString modifiers;
    QString text;
    QString expected; // every whole match, joined with "|"
};

const OptionCase caseCases[] = {
    {"IgnoreCaseOn", "sale", "i", "Big SALE", "SALE"},
    {"IgnoreCaseOffByDefault", "sale", "", "Big SALE", ""},
    {"IgnoreCaseSwitchedOff", "sale", "-i", "Big SALE sale", "sale"},
    {"IgnoreCaseCyrillic", "привет", "i", "ПРИВЕТ", "ПРИВЕТ"},
    {"IgnoreCaseCyrillicYo", "ёлка", "i", "ЁЛКА", "ЁЛКА"},
    {"CaseKeptCyrillic", "привет", "", "ПРИВЕТ", ""},
};

// Dot-all is on by default. With -s the dot refuses CR, LF, the line separator and the next-line
// character but still takes a tab, so "x.*" stops before each CRLF.
const OptionCase dotCases[] = {
    {"DotTakesLineFeedByDefault", "a.b", "", "a\nb", "a\nb"},
    {"DotTakesCarriageReturnByDefault", "a.b", "", "a\rb", "a\rb"},
    {"DotSkipsLineFeed", "a.b", "-s", "a\nb", ""},
    {"DotSkipsCarriageReturn", "a.", "-s", "a\r", ""},
    {"DotSkipsLineSeparator", "a.b", "-s", QStringLiteral(u"a\u2028b"), ""},
    {"DotSkipsNextLine", "a.b", "-s", QStringLiteral(u"a\u0085b"), ""},
    {"DotStillTakesOtherCharacters", "a.b", "-s", "axb a\tb", "axb|a\tb"},
    {"StarStopsBeforeCrLf", "x.*", "-s", "x12\r\nx3", "x12|x3"},
    {"StarCrossesCrLfWithDotAll", "x.*", "", "x12\r\nx3", "x12\r\nx3"},
};

// With -g, repetitions become lazy. "a*" on "aaa" gives four empty matches, so the joined text is
// three bars. A lazy ".*" still grows until the ">" after it can match.
const OptionCase greedyCases[] = {
    {"GreedyByDefault", "<.+>", "", "<a><b>", "<a><b>"},
    {"LazyWithoutG", "<.+>", "-g", "<a><b>", "<a>|<b>"},
    {"LazyStarTakesNothing", "a*", "-g", "aaa", "|||"},
    {"LazyPlusTakesOne", "a+", "-g", "aaa", "a|a|a"},
    {"LazyCountedRepetition", "a{1,3}", "-g", "aaa", "a|a|a"},
    {"LazyStillReachesWhatFollows", "<.*>", "m-gis", "<a><b>", "<a>|<b>"},
};

// With m, ^ matches after a CRLF, a lone CR or a lone LF, and $ matches before each of them. \Z
// matches at the end of the text or before a final line end, never at an inner one.
const OptionCase lineCases[] = {
    {"CaretOnlyAtStartByDefault", "^b", "", "a\r\nb", ""},
    {"CaretAfterCrLf", "^b", "m", "a\r\nb", "b"},
    {"CaretAfterLoneCr", "^b", "m", "a\rb", "b"},
    {"CaretAfterLoneLf", "^b", "m", "a\nb", "b"},
    {"DollarBeforeCrLf", "a$", "m", "xa\r\nb", "a"},
    {"DollarOnlyAtEndByDefault", "a$", "", "xa\r\nb", ""},
    {"EveryKindOfLineEnd", "^.*$", "m-s", "one\r\ntwo\rthree\nfour", "one|two|three|four"},
    {"LinesAfterCrLfBlankLine", "^x\\w*$", "m-s", "x1\r\n\r\nx2\r\n", "x1|x2"},
    {"EndOfTextBeforeFinalCrLf", "b\\Z", "m", "a\r\nb\r\n", "b"},
    {"EndOfTextNotInside", "a\\Z", "m", "a\r\nb\r\n", ""},
};

// With x, blanks and everything from # to the line end are dropped, even an unclosed bracket; an
// escaped blank stays.
const OptionCase extendedCases[] = {
    {"BlanksIgnored", "a b c", "x", "abc", "abc"},
    {"BlanksCountWithoutX", "a b c", "", "abc a b c", "a b c"},
    {"CommentIgnored", "a # not part of it [\n b", "x", "ab", "ab"},
    {"EscapedBlankKept", "a\\ b", "x", "a b", "a b"},
};

// \w, \W, \b, \d and \s follow Unicode: Cyrillic letters are word characters, non-ASCII digits
// count as digits, and a no-break space counts as a blank.
const OptionCase wordCases[] = {
    {"WordCharactersCyrillic", "\\w+", "", "Привет, мир", "Привет|мир"},
    {"NonWordAroundCyrillicWord", "\\Wмир\\W", "", "Привет мир!", " мир!"},
    {"NonWordNotInsideCyrillicWord", "\\Wир", "", "Привет мир", ""},
    {"BoundaryAroundCyrillicWord", "\\bмир\\b", "", "Миру мир", "мир"},
    {"UnicodeDigits", "\\d+", "", QStringLiteral(u"a\u0661\u0662b"), QStringLiteral(u"\u0661\u0662")},
    {"UnicodeBlank", "a\\sb", "", QStringLiteral(u"a\u00A0b"), QStringLiteral(u"a\u00A0b")},
};

void expectCases(const OptionCase *begin, const OptionCase *end)
{
    for (const OptionCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(allMatches(c->pattern, c->modifiers, c->text), c->expected);
    }
}

TEST(Options, IgnoreCase) { expectCases(std::begin(caseCases), std::end(caseCases)); }
TEST(Options, DotAndLineBreaks) { expectCases(std::begin(dotCases), std::end(dotCases)); }
TEST(Options, Greediness) { expectCases(std::begin(greedyCases), std::end(greedyCases)); }
TEST(Options, MultiLineAnchors) { expectCases(std::begin(lineCases), std::end(lineCases)); }
TEST(Options, ExtendedSyntax) { expectCases(std::begin(extendedCases), std::end(extendedCases)); }
TEST(Options, UnicodeWordsDigitsAndBlanks) { expectCases(std::begin(wordCases), std::end(wordCases)); }

} // namespace
