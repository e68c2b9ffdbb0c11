#pragma once

#include <QString>
#include <optional>

namespace filter {

// Text that a header field must contain for an expression to hit.
struct RequiredLiteral {
    QString text;
    bool ignoreCase = false; // compared as a case-insensitive regular expression compares

    bool operator==(const RequiredLiteral &) const = default;
};

// The literal an expression cannot hit without: its content, when the rule is one that hits
// on a match (Result and FieldEnable true), its template holds "$&", the built expression
// compiles, and the template puts the escaped content where every match must pass through
// it (outside alternatives, groups, classes and quantifiers, with no inline option that
// could change its case or spacing). Empty for every other expression, which then has to
// be evaluated on every header. Errs on the side of empty: a template it cannot read is
// never given a literal.
std::optional<RequiredLiteral> requiredLiteralOf(const QString &ruleTemplate, bool ruleResult,
                                                 bool ruleFieldEnable, const QString &modifiers,
                                                 const QString &content);

} // namespace filter
