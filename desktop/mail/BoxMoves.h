#pragma once

#include "desktop/mail/DesktopTables.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace desktop {

// The moves the user made between the InBox and the DelBox, so that the next receive runs
// file a moved message where the user put it rather than where the filter would. A message
// is named as the process run names it: by its UIDL, else by Message-ID and size (one with
// neither cannot be told apart and is not remembered). Kept per identity and account, in
// memory: the boxes themselves live only as long as the program does, and a move outliving
// them would apply to rows the user has not seen since.
//
// A move is forgotten once a run has read the account's whole listing without meeting the
// message: it is gone from the server.
class BoxMoves {
public:
    void remember(qint64 identity, qint64 account, const QString &uidl, const QString &messageId, qint64 size,
                  Box box);
    // The box the user put the message into; none when it was not moved. Marks the message
    // as met in the current run.
    std::optional<Box> boxOf(qint64 identity, qint64 account, const QString &uidl, const QString &messageId,
                             qint64 size);
    // A receive run starts: no message has been met yet.
    void runStarted() { m_met.clear(); }
    // The run read every message the account's listing named: the moves of the messages it
    // did not meet are forgotten.
    void accountRead(qint64 identity, qint64 account);

private:
    using Key = QPair<qint64, qint64>; // identity, account
    static QString messageKey(const QString &uidl, const QString &messageId, qint64 size);

    QHash<Key, QHash<QString, Box>> m_moves;
    QHash<Key, QSet<QString>> m_met;
};

} // namespace desktop
