#pragma once

#include "platform/regex/RegExpr.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace filter {

// Cuts a header field out of a header text as MatchAll of a Fields row's expression does.
//
// The built-in rows all read "^Name:(.*)(\r\n\s+(.*))*" (some with a blank after the
// colon): the field's first line and every folded line after it. The regular-expression
// engine keeps a frame per repetition of the folded-line group, and past some thousand folded
// lines its stack runs out and the field reads as missing; so an expression of exactly that
// form, with "^" and "$" at line breaks, "." stopping at them, greedy repetition and no free
// spacing, is cut here by hand, in one pass, at any length. Any other expression goes to
// the engine.
class FieldCutter {
public:
    // Throws regex::Error for an expression the engine rejects, as regex::Pattern does.
    FieldCutter(const QString &expression, const QString &modifiers);

    // The concatenation of every match, line breaks kept.
    QString cut(const QString &header) const;

    // True when cut() goes through the engine (tests).
    bool usesEngine() const { return m_pattern.has_value(); }

private:
    QString m_lineStart;   // "Name:" of a built-in form, matched at the start of a line
    bool m_ignoreCase = false;
    std::optional<regex::Pattern> m_pattern;
};

// MatchAll of the header with a Fields row's expression and modifiers, through FieldCutter.
QString cutField(const QString &header, const QString &expression, const QString &modifiers);

} // namespace filter
