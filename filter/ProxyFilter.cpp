/*
 * Decides for each header whether the proxy keeps the message, always in this order: a friend
 * match keeps it, a black-list entry in the From field drops it, otherwise the categories'
 * classification decides. AcceptHeader clears the drop reason and the keep notice on every call,
 * so both describe only the last header. beginRun and endRun bracket a collection run: the first
 * re-reads changed tables and refreshes the filter's cache, the second saves any pending hit
 * counters.
 */
#include "filter/ProxyFilter.h"

namespace filter {

namespace {

const QString ListModifiers = QStringLiteral("mgi-r-s");

} // namespace

QString ProxyFilter::fromText(const QString &header)
{
    return cutField(header, FromFieldExpression, ListModifiers);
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
    return !blackListEntryIn(header).isEmpty();
}

QString ProxyFilter::blackListEntryIn(const QString &header) const
{
    const int row = m_blackList.firstRowIn(fromText(header).trimmed());
    return row < 0 ? QString() : m_blackList.entry(row);
}

QString ProxyFilter::categoryName(qint64 id) const
{
    const int row = m_tables.category.rowOfId(id);
    // An id with no category row is shown as "#" and the id, for example "#42".
    return row < 0 ? QStringLiteral("#%1").arg(id) : m_tables.category.text(row, QStringLiteral("NameCategory"));
}

bool ProxyFilter::AcceptHeader(const QString &header)
{
    m_dropReason.clear();
    m_keepNotice.clear();
    if (HeaderFromFriend(header))
        return true;
    if (const QString listed = blackListEntryIn(header); !listed.isEmpty()) {
        m_dropReason = QStringLiteral("the black list entry \"%1\"").arg(listed);
        return false;
    }
    // The cache is refreshed before each classification as well, not only in beginRun.
    m_filter.RefreshCache();
    // A result of 0 or less keeps the message; only then is the work-limit notice recorded, so it
    // stays empty after a drop.
    if (m_filter.ClassifyHeader(header) <= 0) {
        m_keepNotice = m_filter.WorkLimitNotice();
        return true;
    }
    m_dropReason = QStringLiteral("category \"%1\": %2").arg(categoryName(m_filter.CategoryId()), m_filter.Reason());
    return false;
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
