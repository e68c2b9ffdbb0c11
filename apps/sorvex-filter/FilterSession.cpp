/*
 * Opens the data folder's filter tables the way the desktop client does, holding writes until
 * exit, sends their notices to stderr and builds the filter over the opened tables.
 */
#include "apps/sorvex-filter/FilterSession.h"

#include "apps/common/ProgramDataFolder.h"

#include <QTextStream>

namespace filtertool {

FilterSession::FilterSession(const cli::Invocation &invocation)
    : m_tables(cli::dataFolder(invocation), filter::Program::Desktop, filter::WriteMode::AtExit)
{
    m_tables.setNoticeHandler([](const QString &notice) { QTextStream(stderr) << "sorvex-filter: " << notice << '\n'; });
    m_tables.open();
    m_filter = std::make_unique<filter::TFilter>(m_tables);
}

QString FilterSession::nameOf(const table::Table &table, qint64 id, const QString &field)
{
    const int row = table.rowOfId(id);
    // A negative row means no row has that id, so the empty text is returned.
    return row < 0 ? QString() : table.text(row, field);
}

} // namespace filtertool
