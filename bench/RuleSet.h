#pragma once

#include "filter/FilterTables.h"

#include <QList>
#include <QString>

namespace bench {

// Chosen so that the share of the corpus caught sits well inside the band the agreement
// test holds it to at every size (seeds spread it over about 20 % to 60 %), and so that the
// sets of 100 and 1000 expressions use every built-in rule.
inline constexpr quint64 DefaultRuleSeed = 21;

// Rules a user wrote, appended to the built-in ones; large sets use them.
enum UserRuleId { UserRuleInBrackets = 12, UserRuleAsGroup, UserRuleLongDigitRun };

struct UserRuleSpec {
    int id;
    QString name;
    QString regularExpr;
    QString modifier;
};
const QList<UserRuleSpec> &userRules();

struct ExpressionSpec {
    int ruleId = 1;
    QString fields;  // Fields ids joined by ","
    QString content;
    bool caseMatch = false;

    bool operator==(const ExpressionSpec &) const = default;
};

struct CategorySpec {
    QString name;
    int actionId = 1;
    QList<ExpressionSpec> expressions;

    bool operator==(const CategorySpec &) const = default;
};

// A user's filter categories of 5 to 10 expressions each, expressionCount expressions in
// all, over every built-in rule and field; sets of more than 1000 also use the user rules,
// with thousands of distinct contents and few structural probes. Most expressions look for words the header
// corpus never holds; a few (more of them in small sets) for words some of its headers do,
// so that a share of the corpus is caught and the rest walks every expression.
QList<CategorySpec> ruleSet(int expressionCount, quint64 seed = DefaultRuleSeed);

// Appends the user rules (unless there already), then the categories and their expressions to opened tables.
void addRuleSet(filter::FilterTables &tables, const QList<CategorySpec> &categories);

} // namespace bench
