// The prefilter may only skip expressions that cannot hit: these are the cases where a
// wrong literal or a wrong case folding would change the verdict.
#include "FilterFixture.h"

using namespace filter;

namespace {

// Ends every line, the last included, with CRLF, so {u"From: a", u"Subject: b"} gives "From:
// a\r\nSubject: b\r\n"; an empty list gives an empty header.
QString prefilterHeader(const std::vector<const char16_t *> &lines)
{
    QString text;
    for (const char16_t *line : lines)
        text += QString::fromUtf16(line) + QStringLiteral("\r\n");
    return text;
}

} // namespace

// One row of the table below: the tested expression's rule, content, case flag and fields, the
// header lines, and the field the verdict must name.
struct PrefilterCase {
    const char *name;
    int rule;                   // a built-in rule, or 0 for the user rule below
    const char *userTemplate;   // for rule 0: Result and FieldEnable true
    const char *userModifiers;
    // Goes into the expression's Content; in the user-rule cases it stands where the template has
    // $&, so "\\[$&\\]" with ADV must match "[ADV]".
    const char16_t *content;
    // Passed as addExpr's last argument: with true, "СКИДКА" hits "скидка"; with false it does
    // not, as the two Cyrillic cases expect.
    bool caseMatch;
    // Comma-separated field numbers in the order they are tried: with "3,1", "a" occurs in both
    // From and Subject, yet Subject is named, so 3 is Subject and 1 is From.
    const char *fields;
    std::vector<const char16_t *> lines;
    const char *hitField;       // nullptr: no hit
};

class PrefilterClassify : public FilterFixture, public ::testing::WithParamInterface<PrefilterCase> {
protected:
    // Returns a built-in id unchanged; for 0 it appends a user rule row to this test's tables and
    // returns that row's new id.
    int ruleFor(const PrefilterCase &c)
    {
        if (c.rule != 0)
            return c.rule;
        // Result and FieldEnable are true as in the seeded Contains row, so a match of the built
        // regular expression counts as a hit on a present field.
        const int row = tables->rules.append({{QStringLiteral("Name"), QStringLiteral("User rule")},
                                              {QStringLiteral("RegularExpr"), QString::fromUtf8(c.userTemplate)},
                                              {QStringLiteral("Result"), true},
                                              {QStringLiteral("FieldEnable"), true},
                                              {QStringLiteral("Modifier"), QString::fromUtf8(c.userModifiers)}});
        // The table id is converted because addExpr takes the rule as an int.
        return int(tables->rules.id(row));
    }
};

// Expressions whose literals the header lacks stand before and after the one under test,
// and a last category catches every header: the verdict names the tested expression
// exactly when it hits.
TEST_P(PrefilterClassify, SkipsOnlyWhatCannotHit)
{
    const PrefilterCase &c = GetParam();
    // Decoys on fields 1 and 3 whose literals no case's header holds; the same "viagra" is the
    // DoesNotContain case's content, so there one literal is absent for a Contains decoy and a hit
    // for the negated expression.
    const qint64 first = addCategory("Decoys before");
    for (const char *decoy : {"zzqx", "qqzx", "viagra"})
        addExpr(first, Contains, "1,3", QString::fromUtf8(decoy));
    // ActionKillAfterError is used by no other category here, so ActionId shows that the tested
    // category, not the fallback, ended the walk.
    const qint64 tested = addCategory("Tested", ActionKillAfterError);
    const qint64 expr = addExpr(tested, ruleFor(c), c.fields, QString::fromUtf16(c.content), c.caseMatch);
    // Stands after the tested expression in its category and never hits, so it cannot take the
    // verdict from it.
    addExpr(tested, ContainsWord, "3", "xqzzy");
    const qint64 last = addCategory("Everything", ActionAccept);
    // IsMissing on field 99, which no header line here carries, hits on every header; when the
    // tested expression misses, ExprId names this one.
    const qint64 fallback = addExpr(last, IsMissing, "99", "");

    filterObject->ClassifyHeader(prefilterHeader(c.lines));
    if (c.hitField) {
        EXPECT_EQ(filterObject->ExprId(), expr);
        EXPECT_EQ(filterObject->ActionId(), ActionKillAfterError);
        // A hit's reason starts with the quoted field name and a space, e.g. "\"Subject\" ..." for
        // CyrillicIgnoringCase.
        EXPECT_TRUE(filterObject->Reason().startsWith(QStringLiteral("\"%1\" ").arg(c.hitField)))
            << filterObject->Reason().toStdString();
        // and ends with a space and the quoted content, e.g. " \"СКИДКА\"".
        EXPECT_TRUE(filterObject->Reason().endsWith(QStringLiteral(" \"%1\"").arg(QString::fromUtf16(c.content))));
        // A hit is counted once, on the tested expression.
        EXPECT_EQ(hits(tables->expr, expr), 1);
    } else {
        // The fallback's id proves the walk went past the tested expression to the last category.
        EXPECT_EQ(filterObject->ExprId(), fallback);
        EXPECT_EQ(hits(tables->expr, expr), 0);
    }
}

// Each case's name becomes the test name through the lambda. Worked verdicts: ContainsWord "sale"
// misses "big sale" at the end of the line but hits "big sale!", as a non-word character is needed
// on both sides; empty ContainsWord content hits "Subject: hi" on the ": " pair; ignoring case, ẞ
// equals ß, yet "straße" does not hit "STRASSE"; the user rule "\\x$&" with 41 matches "A"
// although "41" is absent; with the x modifier "cheap pills" matches "cheappills".
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefilterClassify,
    ::testing::Values(
        PrefilterCase{"CyrillicIgnoringCase", Contains, "", "", u"СКИДКА", true, "3", {u"Subject: большая скидка"}, "Subject"},
        PrefilterCase{"CyrillicMatchingCase", Contains, "", "", u"СКИДКА", false, "3", {u"Subject: большая скидка"}, nullptr},
        PrefilterCase{"GermanSharpSIgnoringCase", Contains, "", "", u"STRAẞE", true, "3", {u"Subject: Hauptstraße 5"}, "Subject"},
        PrefilterCase{"SharpSIsNotDoubleS", Contains, "", "", u"straße", true, "3", {u"Subject: STRASSE"}, nullptr},
        PrefilterCase{"FinalSigmaIgnoringCase", ContainsWord, "", "", u"ΟΔΟΣ", true, "3", {u"Subject: νέα οδος εδώ"}, "Subject"},
        PrefilterCase{"KelvinSignIgnoringCase", Contains, "", "", u"kelvin", true, "3", {u"Subject: \u212Aelvin"}, "Subject"},
        PrefilterCase{"LongSIgnoringCase", Contains, "", "", u"sale", true, "3", {u"Subject: big \u017Fale"}, "Subject"},
        PrefilterCase{"DottedCapitalI", Contains, "", "", u"İstanbul", true, "3", {u"Subject: istanbul"}, nullptr},
        PrefilterCase{"MetacharactersAreLiteral", Contains, "", "", u"a.b(c)*", true, "3", {u"Subject: x a.b(c)* y"}, "Subject"},
        PrefilterCase{"EscapedDotNeedsADot", Contains, "", "", u"a.b", true, "3", {u"Subject: axb"}, nullptr},
        PrefilterCase{"PlaceholderInContent", Contains, "", "", u"$&", true, "3", {u"Subject: price $& more"}, "Subject"},
        PrefilterCase{"SecondFieldOfTheList", Contains, "", "", u"ann", true, "3,1",
                      {u"From: Ann <ann@example.com>", u"Subject: hello"}, "From"},
        PrefilterCase{"FirstFieldOfTheListWins", Contains, "", "", u"a", true, "3,1",
                      {u"From: Ann <ann@example.com>", u"Subject: a sale"}, "Subject"},
        PrefilterCase{"WordNeedsACharacterAfter", ContainsWord, "", "", u"sale", true, "3", {u"Subject: big sale"}, nullptr},
        PrefilterCase{"WordWithCharacterAfter", ContainsWord, "", "", u"sale", true, "3", {u"Subject: big sale!"}, "Subject"},
        PrefilterCase{"WordNotInsideAWord", ContainsWord, "", "", u"sale", true, "3", {u"Subject: wholesale deal"}, nullptr},
        PrefilterCase{"EmptyContentContainsEverything", Contains, "", "", u"", true, "3", {u"Subject: hi"}, "Subject"},
        PrefilterCase{"EmptyContentWordIsTwoNonWordCharacters", ContainsWord, "", "", u"", true, "3", {u"Subject: hi"}, "Subject"},
        PrefilterCase{"DoesNotContainHitsWithoutTheLiteral", DoesNotContain, "", "", u"viagra", true, "3", {u"Subject: hi"}, "Subject"},
        PrefilterCase{"UserRuleInBrackets", 0, "\\[$&\\]", "mg-i-r-s", u"ADV", false, "3", {u"Subject: [ADV] offer"}, "Subject"},
        PrefilterCase{"UserRuleAlternation", 0, "$&|free", "mg-i-r-s", u"zzz", false, "3", {u"Subject: free stuff"}, "Subject"},
        PrefilterCase{"UserRuleOptionalLastLetter", 0, "$&?", "mg-i-r-s", u"spamx", false, "3", {u"Subject: spam"}, "Subject"},
        PrefilterCase{"UserRuleInlineCase", 0, "(?i)$&", "mg-i-r-s", u"SALE", false, "3", {u"Subject: big sale"}, "Subject"},
        PrefilterCase{"UserRuleEscapeTakesTheContent", 0, "\\x$&", "mg-i-r-s", u"41", false, "3", {u"Subject: A"}, "Subject"},
        PrefilterCase{"UserRuleFreeSpacing", 0, "$&", "mgx-i-r-s", u"cheap pills", false, "3", {u"Subject: cheappills"}, "Subject"},
        PrefilterCase{"UserRuleWithoutPlaceholder", 0, "\\d{5,}", "mg-i-r-s", u"zzz", false, "3", {u"Subject: call 1234567"}, "Subject"}),
    [](const auto &info) { return std::string(info.param.name); });

// A rule that the engine rejects still ends the classification where the walk reaches it,
// although the header lacks the literal its content would give.
TEST_F(FilterFixture, RejectedUserRuleIsEvaluatedWithoutItsLiteral)
{
    // The quantifier {2,1} has a minimum above its maximum, which the regular expression engine
    // rejects.
    const int row = tables->rules.append({{QStringLiteral("Name"), QStringLiteral("Broken")},
                                          {QStringLiteral("RegularExpr"), QStringLiteral("$&\\W{2,1}")},
                                          {QStringLiteral("Result"), true},
                                          {QStringLiteral("FieldEnable"), true},
                                          {QStringLiteral("Modifier"), QStringLiteral("mg-i-r-s")}});
    const qint64 cat = addCategory("Spam");
    // Its content "absent" is not in the header, so only an evaluation of the expression can raise
    // the error.
    const qint64 bad = addExpr(cat, int(tables->rules.id(row)), "3", "absent");
    try {
        filterObject->ClassifyHeader(prefilterHeader({u"Subject: big sale"}));
        // Reached only if ClassifyHeader returned normally.
        FAIL() << "expected an error";
    } catch (const ExpressionError &error) {
        // The error carries the id of the expression whose rule failed.
        EXPECT_EQ(error.exprId(), bad);
    }
}

// The caches follow edits: a content changed after a classification gives the new literal.
TEST_F(FilterFixture, EditedContentReachesThePrefilter)
{
    // addCategory without an action gives ActionKill, as the second ClassifyHeader shows.
    const qint64 cat = addCategory("Spam");
    const qint64 expr = addExpr(cat, Contains, "3", "viagra");
    const QString sale = prefilterHeader({u"Subject: big sale"});
    // -1 when no category hits: "viagra" is not in "Subject: big sale".
    EXPECT_EQ(filterObject->ClassifyHeader(sale), -1);
    // Changes the content in the table directly, with no call to the filter object before the next
    // classification.
    tables->expr.setValue(tables->expr.rowOfId(expr), QStringLiteral("Content"), QStringLiteral("sale"));
    EXPECT_EQ(filterObject->ClassifyHeader(sale), ActionKill);
    EXPECT_EQ(filterObject->ExprId(), expr);
}

// The same expression in two categories on different fields: outcomes are shared per
// field only, so each copy is judged on its own field.
TEST_F(FilterFixture, RepeatedExpressionHitsInItsOwnCategory)
{
    // The first category's DoesNotContain "sale" on Subject never hits here, as both headers carry
    // "sale" in the Subject.
    const qint64 first = addCategory("First");
    addExpr(first, DoesNotContain, "3", "sale", false);
    const qint64 second = addCategory("Second", ActionAccept);
    addExpr(second, Contains, "3", "zzqx");
    // The same content and rule as in First, but on From; an outcome reused from field 3 would
    // make it miss the second header as well.
    const qint64 repeated = addExpr(second, DoesNotContain, "1", "sale", false);
    // Both fields contain "sale", so both negated copies miss and the first header gets -1.
    EXPECT_EQ(filterObject->ClassifyHeader(prefilterHeader({u"From: sale@example.com", u"Subject: big sale"})), -1);
    // Now From lacks "sale": First's copy still misses on Subject, the repeated copy hits on From
    // and Second's ActionAccept wins.
    EXPECT_EQ(filterObject->ClassifyHeader(prefilterHeader({u"From: ann@example.com", u"Subject: big sale"})),
              ActionAccept);
    EXPECT_EQ(filterObject->ExprId(), repeated);
}
