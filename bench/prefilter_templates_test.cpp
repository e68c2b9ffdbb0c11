// The prefilter skips an expression whose required literal a field lacks; a literal derived
// where some match does not hold it would keep a message the plain walk removes. Each user
// template here is applied to a Subject, once written so that it matches without the content
// where the engine allows that, and the engine must agree with the literal classifier.
#include "bench/CorpusRun.h"
#include "bench/FilterWorkload.h"

#include <gtest/gtest.h>

namespace {

// One template case: ruleTemplate becomes the rule's RegularExpr, content fills the expression,
// and subject is the whole Subject value.
struct TemplateCase {
    const char *name;
    const char *ruleTemplate;
    const char *subject;
    // This is checked on its own, so a row also pins what the reference classifier decides and
    // cannot pass merely because both classifiers are wrong in the same way.
    bool hits;                              // what the literal classifier says
    // Most rows keep this content and change only the template and the subject; rows such as
    // HexEscapeTakesTheContent give their own content.
    const char *content = "viagra";
    // Passed unchanged as the rule's Modifier; only FreeSpacingModifier and the Russian rows
    // change it.
    const char *modifiers = "mg-i-r-s";
    bool caseMatch = false; // true: letter case is ignored
};

// The Subject is the only field the expression reads; the From and Message-ID lines stay fixed
// around it.
QString headerWithSubject(const QString &subject)
{
    return QStringLiteral("From: Ann Lee <ann@example.org>\r\nSubject: ") + subject
        + QStringLiteral("\r\nMessage-ID: <1@example.org>\r\n");
}

// A parameterised fixture with no state; each TemplateCase in the instantiations below runs as its
// own test.
class PrefilterTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

// Builds fresh tables for every case: the benchmark's rules, one rule made from the template, and
// one category whose single expression applies that rule to the Subject.
TEST_P(PrefilterTemplateTest, EngineAgreesWithTheLiteralClassifier)
{
    const TemplateCase &c = GetParam();
    bench::FilterWorkload workload(0);
    filter::FilterTables &tables = workload.tables();
    bench::addRuleSet(tables, {}); // the benchmark's user rules first, at their ids
    // append gives the row of the new rule; the expression below refers to the rule by its id,
    // which is read from that row through rules.id.
    const int rule = tables.rules.append({{"Name", QStringLiteral("Template")},
                                          {"RegularExpr", QString::fromUtf8(c.ruleTemplate)},
                                          {"Result", true},
                                          {"FieldEnable", true},
                                          {"Modifier", QString::fromUtf8(c.modifiers)}});
    // Field 3 is the Subject field, the same number the literal classifier test uses for the
    // Subject.
    const int subjectField = 3;
    // A single "Spam" category with action 1 holding the template expression, so that any hit
    // comes from this rule.
    bench::addRuleSet(tables, {{QStringLiteral("Spam"), 1,
                                {bench::ExpressionSpec{int(tables.rules.id(rule)), QString::number(subjectField),
                                                       QString::fromUtf8(c.content), c.caseMatch}}}});
    const bench::LiteralClassifier literal(tables);
    filter::TFilter cached(tables);

    const QString header = headerWithSubject(QString::fromUtf8(c.subject));
    // The literal classifier walks every expression with no prefilter, so its verdict is what the
    // engine has to reproduce.
    const bench::Classification expected = literal.classify(header);
    // An exprId of 0 or more counts as a hit. In AlternativeAfter ("$&|free" with subject "free"),
    // the literal classifier catches the message through the second alternative, so a prefilter
    // that demanded "viagra" in the field would skip the expression and the engine would keep the
    // message.
    EXPECT_EQ(expected.exprId >= 0, c.hits) << "the literal classifier";
    // The two verdicts are compared as describe() text, so a failure shows both of them readably:
    // action, category, expression and reason must all agree.
    EXPECT_EQ(bench::describe(bench::classifyCached(cached, header)), bench::describe(expected));
}

// Alternatives and brackets the engine reads differently from a naive reading.
INSTANTIATE_TEST_SUITE_P(
    BracketsAndAlternation, PrefilterTemplateTest,
    ::testing::Values(
        TemplateCase{"ColonBracketIsNoPosixClass", "$&[[:]|bar:]]", "bar:]]", true},
        TemplateCase{"ColonBracketWithTheContent", "$&[[:]|bar:]]", "viagra:", true},
        TemplateCase{"PosixClassThenAlternative", "$&[[:alpha:]]|x1", "x1", true},
        TemplateCase{"NegatedPosixClassThenAlternative", "$&[[:^digit:]]|x1", "x1", true},
        TemplateCase{"AlternativeInsideAClass", "[[:alpha:]|]$&", "a|", false},
        TemplateCase{"AlternativeInsideAClassWithTheContent", "[[:alpha:]|]$&", "|viagra", true},
        TemplateCase{"ColonBracketWithoutItsEnd", "$&[[:a]|x1", "x1", true},
        TemplateCase{"BracketInsideAClass", "[[a]]$&", "a]", false},
        TemplateCase{"BracketInsideAClassWithTheContent", "[[a]]$&", "a]viagra", true},
        TemplateCase{"BracketFirstInAClass", "$&[]|]|free", "free", true},
        TemplateCase{"BracketFirstInANegatedClass", "$&[^]|]|free", "free", true},
        TemplateCase{"EscapedBracketInAClass", "$&[a\\]|]|free", "free", true},
        TemplateCase{"HexBracketInAClass", "$&[\\x{5d}|]|free", "free", true},
        TemplateCase{"QuotedBracketInAClass", "$&[\\Q]\\E]|free", "free", true},
        TemplateCase{"QuotedAlternativeInAClass", "[\\Q]|\\E]$&", "|", false},
        TemplateCase{"PropertyInAClass", "$&[\\p{L}|]|free", "free", true},
        TemplateCase{"QuoteEndFirstInAClass", "[\\E]$&]", "g", true},
        TemplateCase{"EmptyQuoteFirstInAClass", "[\\Q\\E]$&]", "a", true},
        TemplateCase{"EscapedBracketThenEmptyQuote", "\\][\\Q\\E]$&:]]", "]:]]", true},
        TemplateCase{"AlternativeAfter", "$&|free", "free", true},
        TemplateCase{"AlternativeBefore", "free|$&", "free", true},
        TemplateCase{"AlternativeInAGroupBefore", "(?:x|y)$&", "x y", false},
        TemplateCase{"AlternativeInAGroupBeforeWithTheContent", "(?:x|y)$&", "yviagra", true},
        TemplateCase{"ContentAsAnAlternative", "(?:$&|free)", "free", true},
        TemplateCase{"ContentDeepInAlternatives", "((a)|(b|$&))", "b", true},
        TemplateCase{"AlternativeInALookbehind", "(?<=a|b)$&", "a", false},
        TemplateCase{"BranchReset", "(?|a|b)$&", "a", false},
        TemplateCase{"CommentHoldingABar", "(?#|)$&", "a", false},
        TemplateCase{"CommentThenAlternative", "$&(?#x)|free", "free", true},
        TemplateCase{"ConditionalGroup", "(a)?(?(1)b|c)$&", "c", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Quantifiers that allow the content to be left out, escapes that take its characters,
// options that change its case or spacing, quotes.
INSTANTIATE_TEST_SUITE_P(
    QuantifiersEscapesOptions, PrefilterTemplateTest,
    ::testing::Values(
        TemplateCase{"OptionalLastCharacter", "$&?", "viagr", true},
        TemplateCase{"RepeatedLastCharacter", "$&*", "viagr", true},
        TemplateCase{"RepeatedNoTimes", "$&{0}", "viagr", true},
        TemplateCase{"RepeatedZeroOrOnce", "$&{0,1}", "viagr", true},
        TemplateCase{"OptionalGroup", "(?:$&)?x", "x", true},
        TemplateCase{"GroupRepeatedFromZero", "a(?:$&){0,}", "a", true},
        TemplateCase{"OptionalGroupBeforeTheContent", "(?:x)?$&", "viagra", true},
        TemplateCase{"EscapeTakesTheFirstCharacter", "\\$&", "51", true, "d1"},
        TemplateCase{"HexEscapeTakesTheContent", "\\x$&", "A", true, "41"},
        TemplateCase{"ContentInAClass", "[$&]", "v", true},
        TemplateCase{"ContentAsACount", "a{$&}", "aaa", true, "3"},
        TemplateCase{"CaseOptionInline", "(?i)$&", "VIAGRA", true},
        TemplateCase{"CaseOptionInAGroup", "(?i:$&)", "VIAGRA", true},
        TemplateCase{"CaseOptionAfter", "x(?i)$&", "xVIAGRA", true},
        TemplateCase{"FreeSpacingInline", "(?x)$&", "viagra", true, "via gra"},
        TemplateCase{"FreeSpacingModifier", "$&", "viagra", true, "via gra", "mgx-i-r-s"},
        TemplateCase{"CaseIgnored", "\\W$&", " VIAGRA", true, "viagra", "mg-i-r-s", true},
        TemplateCase{"Quoted", "\\Q$&\\E", "viagra", true},
        TemplateCase{"QuotedAlternative", "\\Q$&|free\\E", "free", false},
        TemplateCase{"QuoteBefore", "\\Qa|\\E$&", "a|", false},
        TemplateCase{"MatchStartReset", "$&\\K|free", "free", true},
        TemplateCase{"Backreference", "(a)?\\1$&", "a", false},
        TemplateCase{"RussianRange", "[а-я]$&|free", "free", true, "viagra", "mgr-i-s"},
        TemplateCase{"RussianRangeWithTheContent", "[а-я]$&", "ёviagra", true, "viagra", "mgr-i-s"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
