/*
 * Checks requiredLiteralOf, which looks at a rule's template, its Result and FieldEnable flags,
 * the modifiers and an expression's content. It either proves a literal that every match must
 * contain, with its case choice, or returns nothing. Each parameter row is one call and its
 * expected optional. The built-in rows copy the seeded rule templates, and the user rows probe
 * where the $& placeholder may stand and what around it keeps a literal from being proven.
 */
#include "filter/RequiredLiteral.h"

#include <gtest/gtest.h>

using filter::RequiredLiteral;

// Which expressions the prefilter may leave to its automata (a literal) and which it must
// evaluate on every header (none). The built-in rule rows are those the tables seed.
struct LiteralCase {
    const char *name;
    // The rule's template; $& marks where the content goes.
    const char *ruleTemplate;
    // false for the negated rules (DoesNotContain, DoesNotStartWith, DoesNotEndWith, IsBlank),
    // which all expect no literal.
    bool result;
    bool fieldEnable;
    // An i before the first dash gives a caseless literal ("mgi-r-s"); after it or absent, an
    // exact-case one ("mg-i-r-s", "mg-r-s").
    const char *modifiers; // after the expression's case choice
    const char *content;
    // nullopt means the prefilter must evaluate the expression on every header.
    std::optional<RequiredLiteral> expected;
};

class RequiredLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(RequiredLiteralTest, ProvesALiteralOnlyWhereEveryMatchHoldsIt)
{
    const LiteralCase &c = GetParam();
    // The modifiers and content are converted from UTF-8, so the Cyrillic row compares the same
    // text it passes.
    EXPECT_EQ(filter::requiredLiteralOf(QString::fromUtf8(c.ruleTemplate), c.result, c.fieldEnable,
                                        QString::fromUtf8(c.modifiers), QString::fromUtf8(c.content)),
              c.expected);
}

namespace {
// The second member true marks a literal to be matched ignoring case.
RequiredLiteral caseless(const char *text) { return {QString::fromUtf8(text), true}; }
RequiredLiteral exactCase(const char *text) { return {QString::fromUtf8(text), false}; }
} // namespace

// The literal is the content verbatim, metacharacters included: "a.b(c)*$&" keeps its own "$&",
// which is not taken as the placeholder. Empty content, a template without $&, and a negated rule
// give none.
INSTANTIATE_TEST_SUITE_P(
    BuiltInRules, RequiredLiteralTest,
    ::testing::Values(
        LiteralCase{"Contains", "$&", true, true, "mgi-r-s", "viagra", caseless("viagra")},
        LiteralCase{"ContainsMatchingCase", "$&", true, true, "mg-r-s", "Viagra", exactCase("Viagra")},
        LiteralCase{"ContainsWord", "\\W$&\\W", true, true, "mgi-r-s", "sale", caseless("sale")},
        LiteralCase{"Equals", "^(.)*:(\\s)*$&(\\s)*\\Z", true, true, "mg-i-r-s", "big sale", exactCase("big sale")},
        LiteralCase{"StartWith", "\\W$&", true, true, "mg-i-r-s", "big", exactCase("big")},
        LiteralCase{"EndWith", "$&(\\W|$|\\s)", true, true, "mg-i-r-s", "sale", exactCase("sale")},
        LiteralCase{"ContentWithMetacharacters", "$&", true, true, "mgi-r-s", "a.b(c)*$&",
                    caseless("a.b(c)*$&")},
        LiteralCase{"CyrillicContent", "\\W$&\\W", true, true, "mgi-r-s", "Скидка", caseless("Скидка")},
        LiteralCase{"DoesNotContain", "$&", false, true, "mg-i-r-s", "x", std::nullopt},
        LiteralCase{"DoesNotStartWith", "\\W$&", false, true, "mg-i-r-s", "x", std::nullopt},
        LiteralCase{"DoesNotEndWith", "$&(\\W|$|\\s)", false, true, "mg-i-r-s", "x", std::nullopt},
        LiteralCase{"IsBlank", "", false, true, "mg-i-r-s", "", std::nullopt},
        LiteralCase{"IsMissing", "", true, false, "mg-i-r-s", "", std::nullopt},
        LiteralCase{"IsUppercase", "^(.)*:([A-Z\\d\\sА-Я])+\\Z", true, true, "mg-ir-s", "", std::nullopt},
        LiteralCase{"EmptyContent", "$&", true, true, "mgi-r-s", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A literal is proven when $& stands at the top level with nothing that could skip or split it:
// "(\\W|^)$&" keeps "ab", while "$&|free" matches "free" alone and "$&?" or "$&{0}" may match
// without it. In "\\x$&" and "a{$&}" the content is taken up by an escape or a quantifier. Inline
// options, the x modifier, verbs, quotes, a failed compile and an unknown modifier also give none.
INSTANTIATE_TEST_SUITE_P(
    UserRules, RequiredLiteralTest,
    ::testing::Values(
        LiteralCase{"InBrackets", "\\[$&\\]", true, true, "mg-i-r-s", "ADV", exactCase("ADV")},
        LiteralCase{"LookaroundsBeside", "(?<=\\s)(?=\\w)$&(?!x)", true, true, "mg-i-r-s", "ab", exactCase("ab")},
        LiteralCase{"AlternationInsideAGroupBefore", "(\\W|^)$&", true, true, "mg-i-r-s", "ab", exactCase("ab")},
        LiteralCase{"NoPlaceholder", "\\d{7,}", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"AlternationAfter", "$&|free", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"AlternationBefore", "free|$&", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"InsideAGroup", "(?:$&)", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"InsideAClass", "[$&]", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"PosixClassBefore", "[[:alpha:][:^digit:]]$&", true, true, "mg-i-r-s", "ab", exactCase("ab")},
        LiteralCase{"ClassThenAlternativeAfter", "$&[[:]|bar:]]", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"QuoteInAClassBefore", "[\\Q]\\E]$&", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"QuantifierAfter", "$&?", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"RepeatedNoTimes", "$&{0}", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"QuantifierAroundTheContent", "a{$&}", true, true, "mg-i-r-s", "3", std::nullopt},
        LiteralCase{"EscapeTakesTheContent", "\\x$&", true, true, "mg-i-r-s", "41", std::nullopt},
        LiteralCase{"BackslashBeforeThePlaceholder", "\\$&", true, true, "mg-i-r-s", "d", std::nullopt},
        LiteralCase{"InlineCaseOption", "(?i)$&", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"FreeSpacingModifier", "$&", true, true, "mgx-i-r-s", "a b", std::nullopt},
        LiteralCase{"Quote", "\\Q$&\\E", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"Verb", "(*ACCEPT)$&", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"DoesNotCompile", "$&\\W{2,1}", true, true, "mg-i-r-s", "ab", std::nullopt},
        LiteralCase{"UnknownModifier", "$&", true, true, "mgq", "ab", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });
