/*
 * Checks the r modifier, which is on by default. A class range that spans all of а to я also takes
 * ё, and one that spans all of А to Я also takes Ё, the two letters outside those runs in Unicode.
 * Ranges covering only part of a run gain nothing, and -r leaves plain code-point ranges. The
 * other cases make sure the class parser finds the real ranges past escapes, POSIX classes,
 * quoting, comments and literal brackets or dashes.
 */
#include "RegexTestSupport.h"

namespace {

struct RangeCase {
    const char *name;
    QString pattern;
    QString modifiers;
    QString accepted; // each character alone is matched whole
    QString rejected; // each character alone is not matched
};

// Only ё or Ё is added: "[А-я]" and "[]-я]" still refuse ѐ, which lies between я and ё. Endpoints
// written as escapes count like the letters themselves. A leading ] or -, or a trailing -, is
// literal, and an escaped or quoted dash makes no range. With ignored case, Ё and ё join in only
// when r is on.
const RangeCase rangeCases[] = {
    {"SmallRangeTakesYo", "[а-я]", "", "абяё", "ЁЖz"},
    {"SmallRangeWithoutR", "[а-я]", "-r", "абя", "ёЁ"},
    {"CapitalRangeTakesYo", "[А-Я]", "", "АБЯЁ", "ёжz"},
    {"CapitalRangeWithoutR", "[А-Я]", "-r", "АБЯ", "Ёё"},
    {"BothRanges", "[А-Яа-я]", "", "АЁаё", "z"},
    {"OneRangeOverBoth", "[А-я]", "", "АЁаё", "ѐ"},
    {"WiderRange", "[\\x{400}-\\x{4FF}]", "", "ЁёѐӿЖж", "z"},
    {"RangeEndingEarly", "[а-ю]", "", "аю", "ёя"},
    {"RangeStartingLate", "[б-я]", "", "бя", "ёа"},
    {"LetterRangeWithIgnoreCase", "[а-я]", "i", "аЯёЁ", "z"},
    {"LetterRangeWithIgnoreCaseWithoutR", "[а-я]", "i-r", "аЯ", "ёЁ"},
    {"NegatedSmallRange", "[^а-я]", "", "zЖЁ", "аёя"},
    {"NegatedSmallRangeWithoutR", "[^а-я]", "-r", "zЖЁё", "ая"},
    {"NegatedCapitalRange", "[^А-Я]", "", "zжё", "ЖЁ"},
    {"HexEndpoints", "[\\x{430}-\\x{44f}]", "", "аё", "Ё"},
    {"HexEndpointsWithoutR", "[\\x{430}-\\x{44F}]", "-r", "ая", "ё"},
    {"NamedEndpoints", "[\\N{U+0410}-\\N{U+042F}]", "", "АЁ", "ё"},
    {"OctalEndpoints", "[\\o{2060}-\\o{2117}]", "", "аё", "Ё"},
    {"AsciiHexRangeUnaffected", "[\\x30-\\x39]", "", "09", "ёЁ"},
    {"AfterEscapedCloseBracket", "[\\]а-я]", "", "]аё", "Ё"},
    {"AfterEscapedBackslash", "[\\\\а-я]", "", "\\аё", "Ё"},
    {"AfterClassEscape", "[\\dа-я]", "", "5ё", "Ё"},
    {"AfterPropertyEscape", "[\\p{Lu}а-я]", "", "Zё", "z"},
    {"AfterPosixClass", "[[:digit:]а-я]", "", "5ё", "Ё["},
    {"NegatedWithPosixClass", "[^[:digit:]а-я]", "", "zЁ", "5ё"},
    {"LeadingCloseBracketLiteral", "[]а-я]", "", "]аё", "Ё"},
    {"LeadingCloseBracketStartsRange", "[]-я]", "", "]zаё", "\\ѐ"},
    {"NegatedLeadingCloseBracketStartsRange", "[^]-я]", "", "\\ѐ", "]zё"},
    {"LeadingDashLiteral", "[-а-я]", "", "-ё", "Ё"},
    {"TrailingDashLiteral", "[а-я-]", "", "-ё", "ЁЖ"},
    {"DashAfterRangeLiteral", "[а-я-z]", "", "-zё", "y"},
    {"EscapedDashMakesNoRange", "[а\\-я]", "", "а-я", "бё"},
    {"QuotedDashMakesNoRange", "[\\Qа-я\\E]", "", "а-я", "бё"},
    {"QuotedStartMakesRange", "[\\Qа\\E-я]", "", "бё", "Ё"},
    {"AstralUpperEnd", "[а-\\x{1F600}]", "", QStringLiteral(u"ё\U0001F600"), "z"},
};

TEST(RussianRanges, EachCharacterIsMatchedOrNot)
{
    for (const RangeCase &c : rangeCases) {
        SCOPED_TRACE(c.name);
        // Each character is matched on its own, and firstMatch must return it whole, or a null
        // string when the class refuses it.
        const regex::Pattern pattern(c.pattern, regex::parseModifiers(c.modifiers));
        for (char32_t code : c.accepted.toUcs4()) {
            const QString one = QString::fromUcs4(&code, 1);
            EXPECT_EQ(pattern.firstMatch(one), one) << "should take " << one.toStdString();
        }
        for (char32_t code : c.rejected.toUcs4()) {
            const QString one = QString::fromUcs4(&code, 1);
            EXPECT_EQ(pattern.firstMatch(one), QString()) << "should refuse " << one.toStdString();
        }
    }
}

struct SequenceCase {
    const char *name;
    QString pattern;
    QString modifiers;
    QString text;
    QString expected; // every whole match, joined with "|"
};

// Text that only looks like a class stays literal: after an escaped bracket, inside \Q..\E or
// inside a comment. Without x a # is literal, so the [ after the line break opens a real class,
// and that class takes ё.
const SequenceCase sequenceCases[] = {
    {"TwoClassesEachTakeTheirYo", "[а-я][А-Я]", "", "ёЁ жЖ Ёё", "ёЁ|жЖ"},
    {"LiteralBracketText", "\\[а-я]", "", "[а-я] [ёа-я]", "[а-я]"},
    {"QuotedBracketText", "\\Q[а-я]\\E", "", "[а-я] [ёа-я]", "[а-я]"},
    {"ClassAfterEscapedBackslash", "\\\\[а-я]", "", "\\ё", "\\ё"},
    {"CommentIsNoClass", "(?#[)а-я]", "", "а-я] ёа-я]", "а-я]|а-я]"},
    {"ExtendedCommentIsNoClass", "# [\nа-я]", "x", "а-я] ёа-я]", "а-я]|а-я]"},
    {"HashWithoutXIsLiteral", "# [\nа-я]", "", "# ё", "# ё"},
    {"UppercaseRuleTakesCapitals", "^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mg-ir-s", "Subject: ПРИВЕТ 2",
     "Subject: ПРИВЕТ 2"},
    {"UppercaseRuleRefusesSmallLetters", "^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mg-ir-s", "Subject: Привет",
     ""},
    // The stored modifiers switch r off: the capital YO lies outside А-Я, as in the single-byte
    // table the rule was written for.
    {"UppercaseRuleWithoutRRefusesYo", "^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mg-ir-s", "Subject: ЁЛКА", ""},
    {"UppercaseRuleWithRTakesYo", "^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mgr-is", "Subject: ЁЛКА",
     "Subject: ЁЛКА"},
};

TEST(RussianRanges, WholeTexts)
{
    for (const SequenceCase &c : sequenceCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allMatches(c.pattern, c.modifiers, c.text), c.expected);
    }
}

} // namespace
