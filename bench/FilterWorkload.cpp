/*
 * Builds the workload in order: a temporary folder that must exist or the constructor throws,
 * desktop filter tables created and opened in it, then the seeded rule set appended to them.
 */
#include "bench/FilterWorkload.h"

#include <stdexcept>

namespace bench {

FilterWorkload::FilterWorkload(int expressionCount, quint64 seed)
    : m_expressionCount(expressionCount)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the filter tables");
    m_tables = std::make_unique<filter::FilterTables>(m_dir.path(), filter::Program::Desktop,
                                                      filter::WriteMode::AtExit);
    m_tables->open();
    addRuleSet(*m_tables, ruleSet(expressionCount, seed));
}

} // namespace bench
