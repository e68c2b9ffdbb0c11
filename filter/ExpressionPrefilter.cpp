/*
 * Prepares the literal automata that forEachCandidate walks. clear sizes one entry per field slot,
 * then addLiteral and addAlwaysEvaluated register the expressions. build must run after the last
 * addition and before any walk: it orders the fields by their first expression and sizes the
 * per-pattern header stamps to the patterns added.
 */
#include "filter/ExpressionPrefilter.h"

#include <algorithm>

namespace filter {

void ExpressionPrefilter::clear(int slotCount)
{
    m_fields.clear();
    m_fields.resize(size_t(slotCount));
    m_fieldsByFirstExpression.clear();
    m_always.clear();
}

void ExpressionPrefilter::addLiteral(int expression, int slot, const RequiredLiteral &literal)
{
    FieldLiterals &field = m_fields.at(size_t(slot));
    LiteralSet &set = literal.ignoreCase ? field.caseless : field.exact;
    // owners is grown only when the returned pattern number lies past its end; each owner list
    // keeps the expressions in the ascending order they were added.
    const int pattern = set.automaton.addPattern(literal.text);
    if (size_t(pattern) >= set.owners.size())
        set.owners.resize(size_t(pattern) + 1);
    set.owners[size_t(pattern)].push_back(expression);
    field.firstExpression = std::min(field.firstExpression, expression);
}

void ExpressionPrefilter::addAlwaysEvaluated(int expression)
{
    m_always.push_back(expression);
}

void ExpressionPrefilter::build()
{
    m_fieldsByFirstExpression.clear();
    for (size_t slot = 0; slot < m_fields.size(); ++slot) {
        if (m_fields[slot].firstExpression != INT_MAX)
            m_fieldsByFirstExpression.push_back(int(slot));
    }
    std::sort(m_fieldsByFirstExpression.begin(), m_fieldsByFirstExpression.end(), [this](int a, int b) {
        return m_fields[size_t(a)].firstExpression < m_fields[size_t(b)].firstExpression;
    });
    for (FieldLiterals &field : m_fields) {
        for (LiteralSet *set : {&field.exact, &field.caseless}) {
            set->automaton.build();
            // A stamp of 0 never equals the header number of a walk, because forEachCandidate
            // increments m_header before it collects, so every pattern starts untaken.
            set->takenFor.assign(set->owners.size(), 0);
        }
    }
    m_header = 0;
}

void ExpressionPrefilter::collect(LiteralSet &set, const QString &text)
{
    set.automaton.forEachMatch(text, [this, &set](int pattern, qsizetype) {
        unsigned &taken = set.takenFor[size_t(pattern)];
        // A pattern already taken for this header adds nothing more; an expression reached through
        // two fields can still be pushed twice, and the walk drops the repeat.
        if (taken == m_header)
            return;
        taken = m_header;
        for (const int expression : set.owners[size_t(pattern)])
            m_candidates.push(expression);
    });
}

} // namespace filter
