#pragma once

#include "bench/RuleSet.h"
#include "filter/FilterTables.h"

#include <QTemporaryDir>
#include <memory>

namespace bench {

// Filter tables as the desktop opens them on first start, in a throw-away folder, with a
// generated rule set appended. Hits stay in memory (WriteMode::AtExit) and nothing is ever
// written, so classifying costs no file writes.
class FilterWorkload {
public:
    explicit FilterWorkload(int expressionCount, quint64 seed = DefaultRuleSeed);

    filter::FilterTables &tables() { return *m_tables; }
    int expressionCount() const { return m_expressionCount; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<filter::FilterTables> m_tables;
    int m_expressionCount;
};

} // namespace bench
