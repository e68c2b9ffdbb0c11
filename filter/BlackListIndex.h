#pragma once

#include "filter/AhoCorasick.h"
#include "platform/table/Table.h"

#include <QObject>
#include <QString>
#include <vector>

namespace filter {

// The black list searched as one automaton over all its entries, so that a look-up costs
// one pass over the address however long the list is. Built on the first look-up after the
// table changed.
//
// Not thread-safe: used by the thread that uses the filter. Changes of the table mark it
// stale on the thread that makes them (a direct connection), as the filter's caches are.
class BlackListIndex : public QObject {
    Q_OBJECT
public:
    enum class Comparison {
        AsStoredIgnoringCase, // the desktop's: entries as stored, letter case ignored
        TrimmedExactCase,     // the proxy's: entries trimmed of white space, case kept
    };

    BlackListIndex(const table::Table &blackList, Comparison comparison, QObject *parent = nullptr);

    // The first row, in table order, whose entry is not empty and occurs in text; -1 when none.
    int firstRowIn(const QString &text) const;
    // A row's entry as compared (trimmed for TrimmedExactCase).
    QString entry(int row) const;

private:
    void rebuild() const;

    const table::Table &m_table;
    Comparison m_comparison;
    mutable bool m_stale = true;
    mutable AhoCorasick m_automaton;
    mutable std::vector<std::vector<int>> m_rowsByPattern;
};

} // namespace filter
