// The rule sets must look like a user's: categories of 5 to 10 expressions, every built-in
// rule, single and mixed field lists, every action.
#include "bench/RuleSet.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

constexpr int CategorySizeMin = 5;
constexpr int CategorySizeMax = 10;
constexpr int BuiltInRuleCount = 11;
constexpr int BuiltInActionCount = 4;

struct ShapeCase {
    const char *name;
    int expressionCount;
    int rulesMin;   // distinct rule ids used
    int actionsMin; // distinct action ids used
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
            mixedFields = mixedFields || expression.fields.contains(u',');
            EXPECT_GE(expression.ruleId, 1);
            EXPECT_LE(expression.ruleId, BuiltInRuleCount);
        }
    }
    EXPECT_EQ(expressions, c.expressionCount);
    EXPECT_GE(rules.size(), c.rulesMin);
    EXPECT_GE(actions.size(), c.actionsMin);
    EXPECT_TRUE(mixedFields);
    for (const int action : actions) {
        EXPECT_GE(action, 1);
        EXPECT_LE(action, BuiltInActionCount);
    }
}

INSTANTIATE_TEST_SUITE_P(RuleSet, RuleSetShapeTest,
                         ::testing::Values(ShapeCase{"Expressions10", 10, 3, 1},
                                           ShapeCase{"Expressions100", 100, BuiltInRuleCount, 3},
                                           ShapeCase{"Expressions1000", 1000, BuiltInRuleCount,
                                                     BuiltInActionCount}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RuleSet, IsTheSameOnEveryCall)
{
    EXPECT_TRUE(bench::ruleSet(100) == bench::ruleSet(100));
    EXPECT_FALSE(bench::ruleSet(100) == bench::ruleSet(100, bench::DefaultRuleSeed + 1));
}

} // namespace
