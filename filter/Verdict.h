#pragma once

#include "filter/Filter.h"

#include <QString>

namespace filter {

// The desktop's decision for one message: friends first, then the black list, then the
// filter categories.
struct Verdict {
    enum class Source { Friend, BlackList, Filter, NotCaught };
    int actionId = -1; // below 1: the message stays; 1 or more: it is removed
    QString reason;    // empty when the message stays
    Source source = Source::NotCaught;
    QString notice;    // for the log: why the categories could not decide (TFilter::WorkLimitNotice)

    bool removes() const { return actionId >= 1; }
};

inline const QString DefaultBlackListReason = QStringLiteral("Contains in BlackList");

// A friends row whose name equals the address, ignoring letter case.
bool IsFriend(const table::Table &friends, const QString &address);
// A black-list row with a non-empty name that occurs in the address, ignoring letter case;
// the names are not trimmed.
bool IsBlackListed(const BlackListIndex &blackList, const QString &address);

// decodedHeader: the text of headerToClassify; senderAddress: SenderAddress of the decoded
// From value. Throws ExpressionError like ClassifyHeader.
Verdict DesktopVerdict(TFilter &filter, const QString &decodedHeader, const QString &senderAddress,
                       const QString &blackListReason = DefaultBlackListReason);

} // namespace filter
