/*
 * Tests the multi-pattern automaton used as a prefilter and its case foldings. Table cases check
 * which matches it reports, and small tests check its numbering and the order of add, build and
 * search. Exhaustive loops over code points then check that RegexCaseless folding joins every pair
 * a caseless regular expression matches and that Simple folding agrees with QString's
 * case-insensitive comparison.
 */
#include "filter/AhoCorasick.h"

#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using filter::AhoCorasick;
using filter::CaseFolding;

namespace {

using AutomatonMatches = std::vector<std::pair<int, qsizetype>>; // pattern, end

// Adds the patterns, builds, and records each reported match as pattern number and end in the
// order forEachMatch reports them.
AutomatonMatches automatonMatches(const std::vector<QString> &patterns, CaseFolding folding,
                                  const QString &text)
{
    AhoCorasick automaton(folding);
    for (const QString &pattern : patterns)
        automaton.addPattern(pattern);
    automaton.build();
    AutomatonMatches found;
    automaton.forEachMatch(text, [&found](int pattern, qsizetype end) { found.emplace_back(pattern, end); });
    return found;
}

QString utf16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// One code point as a QString; above U+FFFF it takes two UTF-16 units.
QString codePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// A case-insensitive expression as the filter's engine compiles one.
QRegularExpression caselessExpression(const QString &pattern)
{
    // Unicode properties are switched on so case-insensitivity also covers characters beyond
    // Latin-1.
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
}

// Passes when both characters fold to the same code point; the message names both in hex.
void expectSameCaselessFold(char32_t patternCharacter, char32_t matched)
{
    EXPECT_EQ(filter::foldCase(matched, CaseFolding::RegexCaseless),
              filter::foldCase(patternCharacter, CaseFolding::RegexCaseless))
        << std::hex << "U+" << uint(patternCharacter) << " matches U+" << uint(matched);
}

} // namespace

struct AutomatonCase {
    const char *name;
    std::vector<QString> patterns;
    CaseFolding folding;
    QString text;
    // An end is the UTF-16 index just past the match: "ab" in "ab ab xab" ends at 2, 5 and 9.
    AutomatonMatches expected; // in the order of their ends
};

class AutomatonTest : public ::testing::TestWithParam<AutomatonCase> {};

TEST_P(AutomatonTest, FindsEveryOccurrence)
{
    const AutomatonCase &c = GetParam();
    EXPECT_EQ(automatonMatches(c.patterns, c.folding, c.text), c.expected);
}

// "ushers" gives "she" (1) and "he" (0) both ending at 4, then "hers" at 6. A pattern above U+FFFF
// counts two units, so that match ends at 4. Sigma and final sigma fold together, but capital
// sharp S does not match "ss". Patterns that fold alike share one number.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutomatonTest,
    ::testing::Values(
        AutomatonCase{"NoPatterns", {}, CaseFolding::Exact, "anything at all", {}},
        AutomatonCase{"EmptyText", {"a"}, CaseFolding::Exact, "", {}},
        AutomatonCase{"OnePatternManyHits", {"ab"}, CaseFolding::Exact, "ab ab xab", {{0, 2}, {0, 5}, {0, 9}}},
        AutomatonCase{"SelfOverlapping", {"aa"}, CaseFolding::Exact, "aaaa", {{0, 2}, {0, 3}, {0, 4}}},
        AutomatonCase{"OverlappingPatterns", {"he", "she", "his", "hers"}, CaseFolding::Exact, "ushers",
                      {{1, 4}, {0, 4}, {3, 6}}},
        AutomatonCase{"PrefixOfAnother", {"abc", "ab"}, CaseFolding::Exact, "xabcx", {{1, 3}, {0, 4}}},
        AutomatonCase{"SuffixOfAnother", {"abc", "bc"}, CaseFolding::Exact, "abc", {{0, 3}, {1, 3}}},
        // After a failed longer match the automaton falls back to the shorter pattern.
        AutomatonCase{"FallsBackAfterPartialMatch", {"abcd", "bce"}, CaseFolding::Exact, "abce", {{1, 4}}},
        AutomatonCase{"ExactCaseKeepsCase", {"Sale"}, CaseFolding::Exact, "sale SALE Sale", {{0, 14}}},
        AutomatonCase{"CyrillicExact", {"скидка"}, CaseFolding::Exact, "Большая скидка", {{0, 14}}},
        AutomatonCase{"CyrillicFolded", {"СКИДКА"}, CaseFolding::Simple, "Большая скидка", {{0, 14}}},
        AutomatonCase{"SurrogatePairs", {utf16(u"\U0001F4B0x")}, CaseFolding::Exact, utf16(u"a\U0001F4B0x\U0001F4B0"),
                      {{0, 4}}},
        AutomatonCase{"DeseretFolded", {utf16(u"\U00010400")}, CaseFolding::Simple, utf16(u"a\U00010428"), {{0, 3}}},
        AutomatonCase{"SimpleFoldingKeepsDottedCapitalI", {"i"}, CaseFolding::Simple, utf16(u"\u0130"), {}},
        AutomatonCase{"RegexFoldingKelvinSign", {"kelvin"}, CaseFolding::RegexCaseless, utf16(u"\u212Aelvin"),
                      {{0, 6}}},
        AutomatonCase{"RegexFoldingLongS", {"SALE"}, CaseFolding::RegexCaseless, utf16(u"\u017Fale"), {{0, 4}}},
        AutomatonCase{"RegexFoldingSigmas", {utf16(u"ΟΔΟΣ")}, CaseFolding::RegexCaseless, utf16(u"οδος οδοσ"),
                      {{0, 4}, {0, 9}}},
        AutomatonCase{"RegexFoldingSharpS", {utf16(u"STRAẞE")}, CaseFolding::RegexCaseless, utf16(u"straße strasse"),
                      {{0, 6}}},
        AutomatonCase{"SamePatternTwiceIsOne", {"spam", "SPAM"}, CaseFolding::Simple, "Spam", {{0, 4}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Automaton, RefusesAnEmptyPattern)
{
    AhoCorasick automaton;
    // An empty pattern is refused with std::invalid_argument.
    EXPECT_THROW(automaton.addPattern(QString()), std::invalid_argument);
}

TEST(Automaton, NumbersPatternsInOrderOfAdding)
{
    AhoCorasick automaton(CaseFolding::Simple);
    EXPECT_EQ(automaton.addPattern(u"one"), 0);
    EXPECT_EQ(automaton.addPattern(u"two"), 1);
    // Under Simple folding "ONE" equals "one", so it gets the existing number 0 and the count
    // stays 2.
    EXPECT_EQ(automaton.addPattern(u"ONE"), 0);
    EXPECT_EQ(automaton.patternCount(), 2);
}

TEST(Automaton, MustBeBuiltBeforeSearchingAndNotChangedAfter)
{
    AhoCorasick automaton;
    automaton.addPattern(u"x");
    // Searching before build throws std::logic_error, and so does adding a pattern after it.
    EXPECT_THROW(automaton.forEachMatch(u"x", [](int, qsizetype) {}), std::logic_error);
    automaton.build();
    EXPECT_THROW(automaton.addPattern(u"y"), std::logic_error);
}

// The caseless folding must put every pair of characters that a case-insensitive regular
// expression takes for one another on the same code point, or the prefilter would drop a
// hit. Each pattern character is matched against every code point of the first two planes.
TEST(CaselessFolding, AgreesWithTheRegularExpressionEngine)
{
    // Every code point from U+0001 to U+1FFFF except surrogates, each one once.
    QString everyCodePoint;
    for (char32_t c = 1; c < 0x20000; ++c) {
        if (!QChar::isSurrogate(c))
            everyCodePoint += codePoint(c);
    }
    std::vector<char32_t> patternCharacters;
    // c + 0x20 is the lower-case ASCII letter matching c.
    for (char32_t c = 'A'; c <= 'Z'; ++c)
        patternCharacters.insert(patternCharacters.end(), {c, c + 0x20});
    for (char32_t c = 0x391; c <= 0x3C9; ++c) // Greek
        patternCharacters.push_back(c);
    for (char32_t c = 0x400; c <= 0x45F; ++c) // Cyrillic
        patternCharacters.push_back(c);
    // Single code points added by hand beyond the letter ranges, including two above U+FFFF.
    patternCharacters.insert(patternCharacters.end(),
                             {0xDF, 0x1E9E, 0xB5, 0x17F, 0x212A, 0x212B, 0x2126, 0x130, 0x131, 0x345,
                              0x3C2, 0x3D1, 0x1C80, 0x13A0, 0xAB70, 0x10400, 0x10428, 0x1E9B});
    for (const char32_t c : patternCharacters) {
        // The character is escaped so it matches literally. Each hit may be one or two UTF-16
        // units, and toUcs4().value(0) turns it back into its code point.
        auto it = caselessExpression(QRegularExpression::escape(codePoint(c))).globalMatch(everyCodePoint);
        while (it.hasNext())
            expectSameCaselessFold(c, it.next().captured(0).toUcs4().value(0));
    }
}

// Every character with a case mapping against its own mappings, over all planes.
TEST(CaselessFolding, AgreesOnEveryCaseMapping)
{
    // All code points up to U+10FFFF. The anchored expression must match the whole related
    // character, and only pairs the engine accepts are checked.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const char32_t related[] = {QChar::toUpper(c), QChar::toLower(c), QChar::toTitleCase(c),
                                    QChar::toCaseFolded(c)};
        for (const char32_t other : related) {
            const QString whole = QLatin1Char('^') + QRegularExpression::escape(codePoint(c)) + QLatin1Char('$');
            if (other != c && caselessExpression(whole).match(codePoint(other)).hasMatch())
                expectSameCaselessFold(c, other);
        }
    }
}

// The black list compares as QString's case-insensitive search does.
TEST(SimpleFolding, AgreesWithQStringComparison)
{
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        for (const char32_t other : {QChar::toUpper(c), QChar::toLower(c), QChar::toCaseFolded(c)}) {
            const bool qtEqual = codePoint(c).compare(codePoint(other), Qt::CaseInsensitive) == 0;
            const bool foldedEqual
                = filter::foldCase(c, CaseFolding::Simple) == filter::foldCase(other, CaseFolding::Simple);
            // Both outcomes must agree: a fold that joins more characters than Qt's comparison
            // fails as surely as one that joins fewer.
            EXPECT_EQ(foldedEqual, qtEqual) << std::hex << "U+" << uint(c) << " and U+" << uint(other);
        }
    }
}
