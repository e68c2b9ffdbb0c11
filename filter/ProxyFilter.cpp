#include "filter/ProxyFilter.h"

namespace filter {

namespace {

const QString ListModifiers = QStringLiteral("mgi-r-s");

} // namespace

QString ProxyFilter::fromText(const QString &header)
{
    return TFilter::MatchAll(header, FromFieldExpression, ListModifiers);
}

bool ProxyFilter::HeaderFromFriend(const QString &header) const
{
    // Every address of the From field, concatenated: a field that names the sender twice
    // matches no friend.
    const QString addresses = TFilter::MatchAll(fromText(header), EmailExpression, ListModifiers);
    const table::Table &friends = m_tables.friends;
    return friends.findRow(QStringLiteral("name"), addresses, 0, Qt::CaseInsensitive) >= 0;
}

bool ProxyFilter::HeaderBlackListed(const QString &header) const
{
    const QString from = fromText(header).trimmed();
    const table::Table &blackList = m_tables.blackList;
    for (int row = 0; row < blackList.rowCount(); ++row) {
        const QString name = blackList.text(row, QStringLiteral("name")).trimmed();
        if (!name.isEmpty() && from.contains(name, Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool ProxyFilter::AcceptHeader(const QString &header)
{
    if (HeaderFromFriend(header))
        return true;
    if (HeaderBlackListed(header))
        return false;
    m_filter.RefreshCache();
    return m_filter.ClassifyHeader(header) <= 0;
}

QStringList ProxyFilter::beginRun()
{
    const QStringList reloaded = m_tables.reloadChanged();
    m_filter.RefreshCache();
    return reloaded;
}

void ProxyFilter::endRun()
{
    if (m_tables.hasPendingHits())
        m_tables.saveHitCounters();
}

} // namespace filter
