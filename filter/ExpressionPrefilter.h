#pragma once

#include "filter/AhoCorasick.h"
#include "filter/RequiredLiteral.h"

#include <QString>
#include <climits>
#include <functional>
#include <queue>
#include <vector>

namespace filter {

// Which expressions of the cache a header can make hit, found without their regular
// expressions: one automaton per field over the required literals of the expressions that
// test it (one for exact case, one for the expressions that ignore case), and a list of the
// expressions that have no literal and are evaluated on every header.
//
// Expressions are numbered by their position in evaluation order, fields by their slot in
// the field cache. Not thread-safe, like the filter that owns it.
class ExpressionPrefilter {
public:
    // Drops everything for a cache of slotCount fields.
    void clear(int slotCount);
    // The expression hits only where one of its fields holds the literal. Each expression
    // is either added with its literals or as always evaluated, never both; expressions are
    // added in ascending order.
    void addLiteral(int expression, int slot, const RequiredLiteral &literal);
    void addAlwaysEvaluated(int expression);
    void build();

    // Calls evaluate(expression) in ascending order for the always evaluated expressions and
    // those whose literal occurs in the text of a field they test, until it returns true.
    // fieldText(slot) gives a field's text; a field is asked for once, and only when the walk
    // reaches its first expression with a literal, so a walk that stops early leaves the
    // fields of the later expressions uncut, as the plain walk does.
    template <typename FieldText, typename Evaluate>
    void forEachCandidate(FieldText fieldText, Evaluate evaluate);

private:
    struct LiteralSet {
        explicit LiteralSet(CaseFolding folding) : automaton(folding) {}
        AhoCorasick automaton;
        std::vector<std::vector<int>> owners; // expressions, by pattern number
        // The header for which a pattern's owners were last taken, by pattern number: a
        // literal that occurs many times adds its expressions once.
        std::vector<unsigned> takenFor;
    };
    struct FieldLiterals {
        LiteralSet exact{CaseFolding::Exact};
        LiteralSet caseless{CaseFolding::RegexCaseless};
        int firstExpression = INT_MAX; // the first expression with a literal on this field
    };
    using Candidates = std::priority_queue<int, std::vector<int>, std::greater<int>>;

    void collect(LiteralSet &set, const QString &text);

    std::vector<FieldLiterals> m_fields;
    std::vector<int> m_fieldsByFirstExpression; // slots with literals
    std::vector<int> m_always;
    Candidates m_candidates;
    unsigned m_header = 0;
};

template <typename FieldText, typename Evaluate>
void ExpressionPrefilter::forEachCandidate(FieldText fieldText, Evaluate evaluate)
{
    ++m_header;
    m_candidates = Candidates();
    size_t nextAlways = 0;
    size_t nextField = 0;
    int last = -1;
    for (;;) {
        int next = nextAlways < m_always.size() ? m_always[nextAlways] : INT_MAX;
        if (!m_candidates.empty())
            next = std::min(next, m_candidates.top());
        // A field whose first literal comes before the next expression may add candidates
        // before it; the fields not reached yet can add none before their first.
        if (nextField < m_fieldsByFirstExpression.size()) {
            const int slot = m_fieldsByFirstExpression[nextField];
            if (m_fields[size_t(slot)].firstExpression <= next) {
                const QString &text = fieldText(slot);
                collect(m_fields[size_t(slot)].exact, text);
                collect(m_fields[size_t(slot)].caseless, text);
                ++nextField;
                continue;
            }
        }
        if (next == INT_MAX)
            return;
        if (nextAlways < m_always.size() && m_always[nextAlways] == next)
            ++nextAlways;
        else
            m_candidates.pop();
        // An expression may be a candidate through several fields.
        if (next != last && evaluate(next))
            return;
        last = next;
    }
}

} // namespace filter
