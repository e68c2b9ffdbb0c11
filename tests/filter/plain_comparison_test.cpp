// "Equals" and "Is uppercase" are answered without the engine; on every field text the
// engine can still match, the answer must be the engine's.
#include "filter/Filter.h"
#include "filter/PlainComparison.h"

#include <gtest/gtest.h>

namespace {

using filter::EqualsTemplate;
using filter::PlainComparison;
using filter::UppercaseTemplate;

// These are the Modifier strings of the rules. regex::parseModifiers reads them for the engine,
// and PlainComparison::of reads them for the plain path.
const QString Exact = QStringLiteral("mg-i-r-s");
const QString Caseless = QStringLiteral("mgi-r-s");
const QString UppercaseExact = QStringLiteral("mg-ir-s");
const QString UppercaseWithYo = QStringLiteral("mg-is");
const QString UppercaseCaselessWithYo = QStringLiteral("mgir-s");
const QString DotAllOnly = QStringLiteral("gs");

struct ComparisonCase {
    const char *name;
    QString ruleTemplate;
    QString modifiers;
    QString content;
    QString fieldText;
    bool matches;
};

class PlainComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

// Both paths are checked against the same expected value: the engine runs the expression
// BuildExpression makes from the template and content, and the plain comparison runs on its own.
// of() must accept every case here.
TEST_P(PlainComparisonTest, AnswersAsTheEngine)
{
    const ComparisonCase &c = GetParam();
    const std::optional<PlainComparison> comparison = PlainComparison::of(c.ruleTemplate, c.modifiers, c.content);
    ASSERT_TRUE(comparison.has_value());
    const regex::Pattern engine(filter::TFilter::BuildExpression(c.ruleTemplate, c.content),
                                regex::parseModifiers(c.modifiers));
    EXPECT_EQ(engine.matches(c.fieldText), c.matches) << "the engine";
    EXPECT_EQ(comparison->matches(c.fieldText), c.matches);
}

// After a colon may come blanks, then the literal content, then blanks up to the end. Blanks that
// belong to the content must be in the text, so " x" needs an extra blank after the colon. Line
// breaks and U+180E count as blanks, but other text after a colon on an earlier line blocks the
// match. Ignoring case follows the engine, so long s matches S.
INSTANTIATE_TEST_SUITE_P(
    Equals, PlainComparisonTest,
    ::testing::Values(
        ComparisonCase{"WholeValue", EqualsTemplate, Exact, "Make money", "Subject:  Make money ", true},
        ComparisonCase{"NoBlankAfterTheColon", EqualsTemplate, Exact, "offer", "Subject:offer", true},
        ComparisonCase{"NotAPrefix", EqualsTemplate, Exact, "Make money", "Subject: Make money fast", false},
        ComparisonCase{"NotASuffix", EqualsTemplate, Exact, "offer", "Subject: an offer", false},
        ComparisonCase{"AfterALaterColon", EqualsTemplate, Exact, "b", "Subject: a: b", true},
        ComparisonCase{"ColonInTheContent", EqualsTemplate, Exact, "a: b", "Subject: a: b", true},
        ComparisonCase{"CaseMustAgree", EqualsTemplate, Exact, "offer", "Subject: OFFER", false},
        ComparisonCase{"CaseIgnored", EqualsTemplate, Caseless, "offer", "Subject: OFFER", true},
        ComparisonCase{"LongSIgnoringCase", EqualsTemplate, Caseless, "SALE", QStringLiteral(u"Subject: \u017Fale"), true},
        ComparisonCase{"MetacharactersAreLiteral", EqualsTemplate, Exact, "a.b(c)*", "Subject: a.b(c)*", true},
        ComparisonCase{"DotIsNoWildcard", EqualsTemplate, Exact, "a.b", "Subject: axb", false},
        ComparisonCase{"ContentWithLeadingBlank", EqualsTemplate, Exact, " x", "Subject: x", true},
        ComparisonCase{"ContentWithLeadingBlankWithoutIt", EqualsTemplate, Exact, " x", "Subject:x", false},
        ComparisonCase{"ContentWithLeadingBlankAfterTwo", EqualsTemplate, Exact, " x", "Subject:  x", true},
        ComparisonCase{"ContentWithTrailingTab", EqualsTemplate, Exact, "x\t", "Subject: x \t", false},
        ComparisonCase{"ContentWithTrailingTabMatched", EqualsTemplate, Exact, "x\t", "Subject: x\t ", true},
        ComparisonCase{"BlankContentAfterLastColon", EqualsTemplate, Exact, "", "Subject: a:", true},
        ComparisonCase{"BlankContentAfterBlanks", EqualsTemplate, Exact, "", "Subject: a: \t ", true},
        ComparisonCase{"BlankContentWithText", EqualsTemplate, Exact, "", "Subject: a", false},
        ComparisonCase{"BlankContentOfATab", EqualsTemplate, Exact, "\t", "Subject:   ", false},
        ComparisonCase{"BlankContentOfATabMatched", EqualsTemplate, Exact, "\t", "Subject: \t ", true},
        ComparisonCase{"BlanksOverALineBreak", EqualsTemplate, Exact, "b", "Subject: a:\nb", true},
        ComparisonCase{"ColonOnAnEarlierLine", EqualsTemplate, Exact, "b", "Subject: a:\n x b", false},
        ComparisonCase{"ContentLongerThanTheText", EqualsTemplate, Exact, "a longer content", "S: a", false},
        ComparisonCase{"NoColon", EqualsTemplate, Exact, "x", "x", false},
        ComparisonCase{"SeparatorBlankAtTheEnd", EqualsTemplate, Exact, "b", QStringLiteral(u"S: b\u180E\u180E"), true},
        ComparisonCase{"DotCrossingLines", EqualsTemplate, DotAllOnly, "b", "line\nS: b", true}),
    [](const auto &info) { return std::string(info.param.name); });

// After the last colon there must be at least one character, and each must be an uppercase letter,
// a digit of any script or a blank, so "!" fails. Which letters pass follows the engine: Ё only
// under the WithYo modifiers, and the Kelvin sign only when case is ignored. A letter outside the
// Basic Multilingual Plane and the dotless i never pass. Ignoring case lets small letters pass.
INSTANTIATE_TEST_SUITE_P(
    Uppercase, PlainComparisonTest,
    ::testing::Values(
        ComparisonCase{"Latin", UppercaseTemplate, UppercaseExact, "", "Subject: FREE GIFT 4 YOU", true},
        ComparisonCase{"Cyrillic", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: СРОЧНО ПРОЧТИТЕ"), true},
        ComparisonCase{"MixedCase", UppercaseTemplate, UppercaseExact, "", "Subject: Free gift", false},
        ComparisonCase{"SmallLettersIgnoringCase", UppercaseTemplate, QStringLiteral("mgi-r-s"), "", "Subject: free", true},
        ComparisonCase{"YoWithoutR", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: ЁЛКА"), false},
        ComparisonCase{"YoWithR", UppercaseTemplate, UppercaseWithYo, "", QStringLiteral(u"Subject: ЁЛКА"), true},
        ComparisonCase{"SmallYoWithRIgnoringCase", UppercaseTemplate, UppercaseCaselessWithYo, "",
                       QStringLiteral(u"Subject: ёлка"), true},
        ComparisonCase{"EmptyAfterTheColon", UppercaseTemplate, UppercaseExact, "", "Subject:", false},
        ComparisonCase{"OnlyBlanksAfterTheColon", UppercaseTemplate, UppercaseExact, "", "Subject:  ", true},
        ComparisonCase{"AfterTheLastColon", UppercaseTemplate, UppercaseExact, "", "Subject: Re: NEWS", true},
        ComparisonCase{"SmallLettersAfterTheLastColon", UppercaseTemplate, UppercaseExact, "", "Subject: NEWS: now", false},
        ComparisonCase{"OtherDigits", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: \u0661\u0662 A"), true},
        ComparisonCase{"DigitBeyondTheBasicPlane", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: \U0001D7CE"), true},
        ComparisonCase{"LetterBeyondTheBasicPlane", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: \U0001D400"), false},
        ComparisonCase{"NoBreakSpace", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: A\u00A0B"), true},
        ComparisonCase{"KelvinSign", UppercaseTemplate, UppercaseExact, "", QStringLiteral(u"Subject: \u212A"), false},
        ComparisonCase{"KelvinSignIgnoringCase", UppercaseTemplate, Caseless, "", QStringLiteral(u"Subject: \u212A"), true},
        ComparisonCase{"DotlessIIgnoringCase", UppercaseTemplate, Caseless, "", QStringLiteral(u"Subject: \u0131"), false},
        ComparisonCase{"Punctuation", UppercaseTemplate, UppercaseExact, "", "Subject: FREE!", false}),
    [](const auto &info) { return std::string(info.param.name); });

// of() gives nothing for any other template, for the Equals template with a blank added, or for
// the modifier strings g-s, mgx and mgq.
TEST(PlainComparison, OnlyTheTwoTemplatesUnderTheirOptions)
{
    EXPECT_FALSE(PlainComparison::of(QStringLiteral("$&"), Exact, QStringLiteral("x")));
    EXPECT_FALSE(PlainComparison::of(EqualsTemplate + u' ', Exact, QStringLiteral("x")));
    EXPECT_FALSE(PlainComparison::of(EqualsTemplate, QStringLiteral("g-s"), QStringLiteral("x")));
    EXPECT_FALSE(PlainComparison::of(EqualsTemplate, QStringLiteral("mgx"), QStringLiteral("x")));
    EXPECT_FALSE(PlainComparison::of(UppercaseTemplate, QStringLiteral("mgq"), QString()));
    // Among the built-in rules, only the rows named Equals and Is uppercase may take the plain
    // path; every other row must go to the engine.
    for (const QVariantMap &row : filter::builtInRules()) {
        const QString name = row.value(QStringLiteral("Name")).toString();
        const bool plain = PlainComparison::of(row.value(QStringLiteral("RegularExpr")).toString(),
                                               row.value(QStringLiteral("Modifier")).toString(), QString())
                               .has_value();
        EXPECT_EQ(plain, name == QLatin1String("Equals") || name == QLatin1String("Is uppercase")) << name.toStdString();
    }
}

} // namespace
