#pragma once

#include "apps/common/CommandLine.h"
#include "filter/Filter.h"
#include "filter/FilterTables.h"

#include <QString>
#include <memory>

namespace filtertool {

// The filter tables of the data folder, opened as the desktop client opens them, and the
// filter object over them. Changes stay in memory until save(): a command that fails, or
// that only reads, leaves the rows of the table files as they were. (Opening still writes
// the built-in rows of a missing Action, Rules or Fields file, and sets aside a file of
// another structure, as both programs do; the notice goes to stderr.)
class FilterSession {
public:
    // Opens the data folder the command line names (--data-dir, or the default). Throws
    // std::runtime_error for a folder that cannot take files and table::FileError for an
    // unreadable friends or black-list file.
    explicit FilterSession(const cli::Invocation &invocation);

    filter::FilterTables &tables() { return m_tables; }
    filter::TFilter &filter() { return *m_filter; }

    // Writes every table that changed, the rows seeded at opening included.
    void save() { m_tables.saveModified(); }

    // The Name of the row with that id, or the empty text.
    static QString nameOf(const table::Table &table, qint64 id, const QString &field = QStringLiteral("Name"));

private:
    filter::FilterTables m_tables;
    std::unique_ptr<filter::TFilter> m_filter;
};

} // namespace filtertool
