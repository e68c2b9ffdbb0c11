#pragma once

#include "filter/Filter.h"

#include <QString>

namespace filter {

// The proxy's yes-or-no use of the filters: friends keep a message, the black list drops it,
// otherwise every action of 1 or more drops it. Used by the collector thread only.
class ProxyFilter {
public:
    // The tables must be opened with Program::Proxy and WriteMode::AtExit.
    ProxyFilter(FilterTables &tables, TFilter &filter)
        : m_tables(tables), m_filter(filter),
          m_blackList(tables.blackList, BlackListIndex::Comparison::TrimmedExactCase)
    {
    }

    // header: the text of headerToClassify, decoded as the desktop decodes it, so that the
    // two programs give one message one verdict. Throws ExpressionError for an expression
    // the engine rejects.
    bool AcceptHeader(const QString &header);
    bool HeaderFromFriend(const QString &header) const;
    bool HeaderBlackListed(const QString &header) const;
    // Why the last AcceptHeader answered false, for the log: the black-list entry, or the
    // category and its expression, that caught the message. Empty after true.
    const QString &dropReason() const { return m_dropReason; }
    // Why the categories could not decide on the last header AcceptHeader kept, for the
    // log (TFilter::WorkLimitNotice); empty when they did.
    QString keepNotice() const { return m_keepNotice; }

    // Before a collection run: re-reads the shared files the desktop changed meanwhile and
    // rebuilds the caches when needed. Returns the names of the tables re-read.
    QStringList beginRun();
    // After a run: writes the hit counters it counted, merged into the files.
    void endRun();

    TFilter &filter() { return m_filter; }

private:
    static QString fromText(const QString &header);
    // The first black-list entry (trimmed) found in the From field; empty when none.
    QString blackListEntryIn(const QString &header) const;
    QString categoryName(qint64 id) const;

    FilterTables &m_tables;
    TFilter &m_filter;
    BlackListIndex m_blackList;
    QString m_dropReason;
    QString m_keepNotice;
};

} // namespace filter
