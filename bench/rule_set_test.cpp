// The rule sets must look like a user's: categories of 5 to 10 expressions, every built-in
// rule, single and mixed field lists, every action.
#include "bench/RuleSet.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each category's size is checked against the maximum, and every category but the last against the
// minimum.
constexpr int CategorySizeMin = 5;
constexpr int CategorySizeMax = 10;
// Rule ids 1 to 11 and action ids 1 to 4 count as built-in; only the 10000 case allows rule ids up
// to bench::UserRuleLongDigitRun, and it must use at least three rules beyond the built-in ones.
constexpr int BuiltInRuleCount = 11;
constexpr int BuiltInActionCount = 4;

// Gives one set size and the least variety it must show, with the requirements rising with size:
// 10 expressions need 3 distinct rules and 1 action, and 1000 need all 11 rules and all 4 actions.
struct ShapeCase {
    const char *name;
    int expressionCount;
    int rulesMin;   // distinct rule ids used
    int actionsMin; // distinct action ids used
    int ruleIdMax;  // built-in rules only, or the user rules too
};

class RuleSetShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RuleSetShapeTest, LooksLikeAUsersFilters)
{
    const ShapeCase &c = GetParam();
    const QList<bench::CategorySpec> categories = bench::ruleSet(c.expressionCount);

    int expressions = 0;
    QSet<int> rules;
    QSet<int> actions;
    bool mixedFields = false;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const bench::CategorySpec &category = categories.at(i);
        // The last category takes what is left.
        if (i + 1 < categories.size()) {
            EXPECT_GE(category.expressions.size(), CategorySizeMin) << category.name.toStdString();
        }
        EXPECT_LE(category.expressions.size(), CategorySizeMax) << category.name.toStdString();
        actions.insert(category.actionId);
        for (const bench::ExpressionSpec &expression : category.expressions) {
            ++expressions;
            rules.insert(expression.ruleId);
            // A comma in the field list marks the expression as mixed; every set size must contain
            // at least one such expression.
            mixedFields = mixedFields || expression.fields.contains(u',');
            EXPECT_GE(expression.ruleId, 1);
            EXPECT_LE(expression.ruleId, c.ruleIdMax);
        }
    }
    // The category sizes must add up to exactly the requested count, so splitting into categories
    // neither drops nor adds expressions.
    EXPECT_EQ(expressions, c.expressionCount);
    EXPECT_GE(rules.size(), c.rulesMin);
    EXPECT_GE(actions.size(), c.actionsMin);
    EXPECT_TRUE(mixedFields);
    for (const int action : actions) {
        EXPECT_GE(action, 1);
        EXPECT_LE(action, BuiltInActionCount);
    }
}

// The name lambda makes each case's name its suffix, so a case shows as
// RuleSet/RuleSetShapeTest.LooksLikeAUsersFilters/Expressions100.
INSTANTIATE_TEST_SUITE_P(RuleSet, RuleSetShapeTest,
                         ::testing::Values(ShapeCase{"Expressions10", 10, 3, 1, BuiltInRuleCount},
                                           ShapeCase{"Expressions100", 100, BuiltInRuleCount, 3,
                                                     BuiltInRuleCount},
                                           ShapeCase{"Expressions1000", 1000, BuiltInRuleCount,
                                                     BuiltInActionCount, BuiltInRuleCount},
                                           ShapeCase{"Expressions10000", 10000,
                                                     BuiltInRuleCount + 3, BuiltInActionCount,
                                                     bench::UserRuleLongDigitRun}),
                         [](const auto &info) { return std::string(info.param.name); });

// A large set is a block list: mostly distinct contents, few structural probes.
TEST(RuleSet, LargeSetHasManyDistinctContents)
{
    // For 10000 expressions the test needs at least 8000 distinct contents and allows at most 200
    // empty ones; all empty contents collapse into a single set entry.
    constexpr int Count = 10000;
    constexpr int DistinctMin = Count * 8 / 10;
    constexpr int ContentlessMax = Count / 50;
    QSet<QString> contents;
    int contentless = 0;
    for (const bench::CategorySpec &category : bench::ruleSet(Count)) {
        for (const bench::ExpressionSpec &expression : category.expressions) {
            contents.insert(expression.content);
            contentless += expression.content.isEmpty() ? 1 : 0;
        }
    }
    EXPECT_GE(contents.size(), DistinctMin);
    EXPECT_LE(contentless, ContentlessMax);
}

TEST(RuleSet, IsTheSameOnEveryCall)
{
    // Equal arguments must give equal sets, and changing only the seed must change a
    // 100-expression set.
    EXPECT_TRUE(bench::ruleSet(100) == bench::ruleSet(100));
    EXPECT_FALSE(bench::ruleSet(100) == bench::ruleSet(100, bench::DefaultRuleSeed + 1));
}

} // namespace
