/*
 * Finds the first black-list row whose name occurs in a text, using an Aho-Corasick automaton over
 * the names. Any change to the table only marks the index stale. The next firstRowIn call rebuilds
 * the automaton before searching, so a burst of edits costs one rebuild.
 */
#include "filter/BlackListIndex.h"

#include <algorithm>

namespace filter {

BlackListIndex::BlackListIndex(const table::Table &blackList, Comparison comparison, QObject *parent)
    : QObject(parent), m_table(blackList), m_comparison(comparison)
{
    auto stale = [this] { m_stale = true; };
    // Direct connections set the flag the moment the table emits the signal, before any later
    // query.
    connect(&m_table, &table::Table::rowInserted, this, stale, Qt::DirectConnection);
    connect(&m_table, &table::Table::rowRemoved, this, stale, Qt::DirectConnection);
    connect(&m_table, &table::Table::reset, this, stale, Qt::DirectConnection);
    connect(&m_table, &table::Table::valueChanged, this, stale, Qt::DirectConnection);
}

QString BlackListIndex::entry(int row) const
{
    const QString name = m_table.text(row, QStringLiteral("name"));
    // Only the trimmed mode drops surrounding spaces. In that mode, a name of spaces becomes
    // empty.
    return m_comparison == Comparison::TrimmedExactCase ? name.trimmed() : name;
}

// Simple case folding is what QString's case-insensitive search compares by, so the
// automaton finds exactly the entries that QString::contains would.
void BlackListIndex::rebuild() const
{
    m_automaton = AhoCorasick(m_comparison == Comparison::AsStoredIgnoringCase ? CaseFolding::Simple
                                                                               : CaseFolding::Exact);
    m_rowsByPattern.clear();
    for (int row = 0; row < m_table.rowCount(); ++row) {
        const QString name = entry(row);
        // addPattern throws on an empty pattern, so empty names are left out.
        if (name.isEmpty())
            continue;
        const int pattern = m_automaton.addPattern(name);
        // Equal names share one pattern number, so a pattern may hold several rows, pushed in
        // rising order.
        if (size_t(pattern) >= m_rowsByPattern.size())
            m_rowsByPattern.resize(size_t(pattern) + 1);
        m_rowsByPattern[size_t(pattern)].push_back(row);
    }
    m_automaton.build();
    m_stale = false;
}

int BlackListIndex::firstRowIn(const QString &text) const
{
    if (m_stale)
        rebuild();
    int first = -1;
    // Keeps the smallest row over all matches, not the first match found. Row 5 matching at offset
    // 3 and row 2 at offset 10 give 2. With no match, the result stays -1.
    m_automaton.forEachMatch(text, [this, &first](int pattern, qsizetype) {
        // Rows of one pattern are in table order.
        const int row = m_rowsByPattern[size_t(pattern)].front();
        if (first < 0 || row < first)
            first = row;
    });
    return first;
}

} // namespace filter
