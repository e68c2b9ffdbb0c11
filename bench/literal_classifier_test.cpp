// The literal classifier is the reference the engine is benchmarked against, so it has to
// be right on its own: each case here is checked against it and against the engine.
#include "bench/CorpusRun.h"
#include "bench/FilterWorkload.h"

#include <gtest/gtest.h>

namespace bench {
// Google Test finds this overload by argument-dependent lookup in the namespace of Classification,
// so a failed EXPECT_EQ prints the verdict as describe() words instead of raw bytes.
void PrintTo(const Classification &result, std::ostream *out)
{
    *out << qPrintable(describe(result));
}
} // namespace bench

namespace {

using bench::CategorySpec;
using bench::Classification;
using bench::ExpressionSpec;

// Only the rules the cases use are named here; each value is the rule id that one() passes as the
// first field of an ExpressionSpec.
enum Rule { Contains = 1, ContainsWord = 2, DoesNotContain = 3, Equals = 4, IsBlank = 9,
            IsMissing = 10, IsUppercase = 11 };

// One row of the table: the header is classified under exactly these categories and must give
// exactly this verdict. The name becomes the test's name through the generator in the
// instantiation below, so it must be unique and made of letters only.
struct VerdictCase {
    const char *name;
    QList<CategorySpec> categories; // expressions get ids 1, 2, ... in this order
    QString header;
    // Written {} when no category may catch the header, as in the NoCategories and
    // WordAtTheEndIsNoWord rows.
    Classification expected;
};

// Every case shares the same Received, From and Message-ID lines and differs only in the Subject
// lines passed in; "" leaves the header with no Subject field at all, which the Missing rows need.
// Because From holds "example", the FirstFieldInListNamesTheReason row with fields "1,3" matches
// in both fields, and its reason names From, the first field in the list.
QString headerWith(const QString &subjectLines)
{
    return QStringLiteral(
               "Received: from a.example.org by b.example.org; Tue, 3 Dec 2024 10:00:00 +0100\r\n"
               "From: Ann Lee <ann@example.org>\r\n")
        + subjectLines + QStringLiteral("Message-ID: <1@example.org>\r\n");
}

// Builds a category named "Spam" with a single expression. As the expected reasons show, field "3"
// reads the Subject. The rows show that caseMatch set to true makes a match ignore letter case:
// CaseMatchIgnoresCase catches "sale" with "SALE", while WithoutCaseMatchCaseCounts does not.
CategorySpec one(int ruleId, const QString &fields, const QString &content, bool caseMatch,
                 int actionId = 1)
{
    return {QStringLiteral("Spam"), actionId, {ExpressionSpec{ruleId, fields, content, caseMatch}}};
}

// The expected verdict in the order action, category, expression, reason; category and expression
// ids count from 1 in the order the row lists them.
Classification hit(int actionId, int categoryId, int exprId, const QString &reason)
{
    return {actionId, categoryId, exprId, reason};
}

// The list is a function-local static, so ValuesIn gets a list that lives for the whole test run.
const QList<VerdictCase> &verdictCases()
{
    // FirstCategoryWins worked through: category 1 ("zebra") misses; category 2 (action 3) catches
    // "viagra", so the verdict is action 3, category 2, expression 2; category 3 also matches but
    // is never reported. EqualsWholeValue shows that the spaces around the value do not count.
    static const QList<VerdictCase> cases{
        {"NoCategories", {}, headerWith("Subject: viagra\r\n"), {}},
        {"ContainsSeesTheFieldName",
         {one(Contains, "3", "ject", false)},
         headerWith("Subject: hello\r\n"),
         hit(1, 1, 1, "\"Subject\" contains \"ject\"")},
        {"WordAtTheEndIsNoWord",
         {one(ContainsWord, "3", "sale", false)},
         headerWith("Subject: big sale\r\n"),
         {}},
        {"WordInsideIsAWord",
         {one(ContainsWord, "3", "sale", false)},
         headerWith("Subject: big sale now\r\n"),
         hit(1, 1, 1, "\"Subject\" contains word \"sale\"")},
        {"CaseMatchIgnoresCase",
         {one(ContainsWord, "3", "SALE", true)},
         headerWith("Subject: big sale now\r\n"),
         hit(1, 1, 1, "\"Subject\" contains word \"SALE\"")},
        {"WithoutCaseMatchCaseCounts",
         {one(ContainsWord, "3", "SALE", false)},
         headerWith("Subject: big sale now\r\n"),
         {}},
        {"DotIsEscaped", {one(Contains, "3", "a.b", false)}, headerWith("Subject: axb\r\n"), {}},
        {"FoldedSubjectIsOneLine",
         {one(Contains, "3", "cheap pills", false)},
         headerWith("Subject: cheap\r\n pills\r\n"),
         hit(1, 1, 1, "\"Subject\" contains \"cheap pills\"")},
        {"MissingSubjectIsMissing",
         {one(IsMissing, "3", "", false, 4)},
         headerWith(""),
         hit(4, 1, 1, "\"Subject\" is missing \"\"")},
        {"MissingSubjectIsBlank",
         {one(IsBlank, "3", "", false, 2)},
         headerWith(""),
         hit(2, 1, 1, "\"Subject\" is blank \"\"")},
        {"MissingSubjectLacksAnyWord",
         {one(DoesNotContain, "3", "zebra", false)},
         headerWith(""),
         hit(1, 1, 1, "\"Subject\" does not contain \"zebra\"")},
        {"EmptySubjectIsNotMissing",
         {one(IsMissing, "3", "", false)},
         headerWith("Subject:\r\n"),
         {}},
        {"EmptySubjectIsNotBlank", {one(IsBlank, "3", "", false)}, headerWith("Subject:\r\n"), {}},
        {"EmptySubjectHoldsItsName",
         {one(DoesNotContain, "3", "ubj", false)},
         headerWith("Subject:\r\n"),
         {}},
        {"UppercaseLatin",
         {one(IsUppercase, "3", "", false)},
         headerWith("Subject: FREE GIFT 4 YOU\r\n"),
         hit(1, 1, 1, "\"Subject\" is uppercase \"\"")},
        {"UppercaseCyrillic",
         {one(IsUppercase, "3", "", false)},
         headerWith("Subject: СРОЧНО ПРОЧТИТЕ\r\n"),
         hit(1, 1, 1, "\"Subject\" is uppercase \"\"")},
        {"MixedCaseIsNotUppercase",
         {one(IsUppercase, "3", "", false)},
         headerWith("Subject: Free gift\r\n"),
         {}},
        {"EqualsWholeValue",
         {one(Equals, "3", "Make money", false)},
         headerWith("Subject:  Make money \r\n"),
         hit(1, 1, 1, "\"Subject\" equals \"Make money\"")},
        {"EqualsNotAPrefix",
         {one(Equals, "3", "Make money", false)},
         headerWith("Subject: Make money fast\r\n"),
         {}},
        {"FirstFieldInListNamesTheReason",
         {one(Contains, "1,3", "example", true)},
         headerWith("Subject: example\r\n"),
         hit(1, 1, 1, "\"From\" contains \"example\"")},
        {"FirstCategoryWins",
         {one(Contains, "3", "zebra", false, 1), one(Contains, "3", "viagra", false, 3),
          one(Contains, "3", "viagra", false, 4)},
         headerWith("Subject: viagra\r\n"),
         hit(3, 2, 2, "\"Subject\" contains \"viagra\"")},
    };
    return cases;
}

// A parameterised fixture with no state of its own; each row of verdictCases() runs as its own
// test.
class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// Both classifiers are built over the same tables, so any difference between them comes from how
// they classify and not from what they read.
TEST_P(VerdictTest, BothClassifiersGiveTheExpectedVerdict)
{
    const VerdictCase &c = GetParam();
    // Zero workload expressions, so the case's own categories are the only ones and get ids from
    // 1.
    bench::FilterWorkload workload(0);
    bench::addRuleSet(workload.tables(), c.categories);
    const bench::LiteralClassifier literal(workload.tables());
    filter::TFilter cached(workload.tables());

    // EXPECT rather than ASSERT, so both classifiers are checked even when the first one fails;
    // the streamed word tells which of them disagreed.
    EXPECT_EQ(literal.classify(c.header), c.expected) << "literal";
    EXPECT_EQ(bench::classifyCached(cached, c.header), c.expected) << "cached engine";
}

// Each row's name serves as its test name, so a failure report names the case.
INSTANTIATE_TEST_SUITE_P(LiteralClassifier, VerdictTest, ::testing::ValuesIn(verdictCases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
