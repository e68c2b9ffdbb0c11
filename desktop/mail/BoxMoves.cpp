/*
 * Remembers the user's box moves per identity and account, and drops those whose messages a
 * complete listing no longer holds. boxOf records every key it is asked about in m_met. After
 * runStarted has cleared m_met, accountRead keeps only the moves whose keys were met. Calling it
 * after a partial read would therefore drop the moves of messages still on the server.
 */
#include "desktop/mail/BoxMoves.h"

namespace desktop {

QString BoxMoves::messageKey(const QString &uidl, const QString &messageId, qint64 size)
{
    // UIDL wins over Message-ID. Uidl "abc" gives "U abc"; no uidl, Message-ID "<x@y>" and size
    // 1200 give "M 1200 <x@y>". The prefixes keep the two kinds from matching each other, and an
    // empty key means the message cannot be named.
    if (!uidl.isEmpty())
        return QStringLiteral("U ") + uidl;
    if (!messageId.isEmpty())
        return QStringLiteral("M %1 %2").arg(size).arg(messageId);
    return {};
}

void BoxMoves::remember(qint64 identity, qint64 account, const QString &uidl, const QString &messageId, qint64 size,
                        Box box)
{
    const QString key = messageKey(uidl, messageId, size);
    // A later move of the same message replaces the box stored for it.
    if (!key.isEmpty())
        m_moves[{identity, account}].insert(key, box);
}

std::optional<Box> BoxMoves::boxOf(qint64 identity, qint64 account, const QString &uidl, const QString &messageId,
                                   qint64 size)
{
    const QString key = messageKey(uidl, messageId, size);
    if (key.isEmpty())
        return std::nullopt;
    // The key is marked met whether or not it was moved.
    m_met[{identity, account}].insert(key);
    const auto moves = m_moves.constFind({identity, account});
    if (moves == m_moves.cend())
        return std::nullopt;
    const auto box = moves->constFind(key);
    return box == moves->cend() ? std::nullopt : std::optional<Box>(*box);
}

void BoxMoves::accountRead(qint64 identity, qint64 account)
{
    const Key owner{identity, account};
    const auto moves = m_moves.find(owner);
    if (moves == m_moves.end())
        return;
    const QSet<QString> met = m_met.value(owner);
    // Only moves of messages met since runStarted survive.
    moves->removeIf([&met](const auto &move) { return !met.contains(move.key()); });
    if (moves->isEmpty())
        m_moves.erase(moves);
}

} // namespace desktop
