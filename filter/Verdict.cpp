/*
 * Turns one message's sender and decoded header into a Verdict. A friends match keeps the message,
 * and a black-list hit removes it with the given reason. Only otherwise does TFilter classify the
 * header, with its Reason or WorkLimitNotice passed on in the result.
 */
#include "filter/Verdict.h"

namespace filter {

bool IsFriend(const table::Table &friends, const QString &address)
{
    return friends.findRow(QStringLiteral("name"), address, 0, Qt::CaseInsensitive) >= 0;
}

bool IsBlackListed(const BlackListIndex &blackList, const QString &address)
{
    return blackList.firstRowIn(address) >= 0;
}

Verdict DesktopVerdict(TFilter &filter, const QString &decodedHeader, const QString &senderAddress,
                       const QString &blackListReason)
{
    const FilterTables &tables = filter.tables();
    // The friends table is checked before the black list, so a sender found in both is kept.
    if (IsFriend(tables.friends, senderAddress))
        return {-1, {}, Verdict::Source::Friend, {}};
    if (IsBlackListed(filter.blackList(), senderAddress))
        return {ActionKill, blackListReason, Verdict::Source::BlackList, {}};
    const int action = filter.ClassifyHeader(decodedHeader);
    if (action >= 1)
        return {action, filter.Reason(), Verdict::Source::Filter, {}};
    return {action, {}, Verdict::Source::NotCaught, filter.WorkLimitNotice()};
}

} // namespace filter
