#pragma once

#include "filter/AhoCorasick.h"
#include "filter/RequiredLiteral.h"

#include <QString>
#include <algorithm>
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
    // is either added with its literals or as always evaluated, never both.
    void addLiteral(int expression, int slot, const RequiredLiteral &literal);
    void addAlwaysEvaluated(int expression);
    void build();

    // The expressions to evaluate for a header, ascending: the always evaluated ones and
    // those whose literal occurs in the text of a field they test. fieldText(slot) gives
    // the field's text; it is asked once for each field that has literals.
    template <typename FieldText>
    const std::vector<int> &expressionsToEvaluate(FieldText fieldText);

    int alwaysEvaluatedCount() const { return int(m_always.size()); }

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
        bool used = false;
    };

    void collect(LiteralSet &set, const QString &text);

    std::vector<FieldLiterals> m_fields;
    std::vector<int> m_always;
    std::vector<int> m_selected;
    unsigned m_header = 0;
};

template <typename FieldText>
const std::vector<int> &ExpressionPrefilter::expressionsToEvaluate(FieldText fieldText)
{
    m_selected = m_always;
    ++m_header;
    for (size_t slot = 0; slot < m_fields.size(); ++slot) {
        FieldLiterals &field = m_fields[slot];
        if (!field.used)
            continue;
        const QString &text = fieldText(int(slot));
        collect(field.exact, text);
        collect(field.caseless, text);
    }
    std::sort(m_selected.begin(), m_selected.end());
    m_selected.erase(std::unique(m_selected.begin(), m_selected.end()), m_selected.end());
    return m_selected;
}

} // namespace filter
