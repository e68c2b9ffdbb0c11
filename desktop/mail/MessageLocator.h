#pragma once

#include "desktop/mail/session/TPOP3Send.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace desktop {

// What a box row remembers of its message from the receive run.
struct StoredMessage {
    int number = 0;     // its number in the receive run's session
    QString uidl;       // the server's unique id; empty when the server gave none
    QString messageId;  // the raw Message-ID value; empty when the header had none
    qint64 size = 0;    // from the size listing
};

// Where a stored message is in the session at hand.
struct LocatedMessage {
    enum class Kind {
        Found,   // the same message, at `number`
        Changed, // gone, or another message at its number: nothing may be done to it
        Failed,  // the server could not be asked (the connection broke, a time-out)
    };
    Kind kind = Kind::Failed;
    int number = 0;
    QString detail; // why it was not found
};

// Finds the messages of box rows again in a logged-in session, before anything is fetched
// or deleted: a message number is valid for one session only, and another mail client may
// have deleted mail since the receive run. The server's UIDL listing is taken once, at the
// first look-up, and a row is found by its unique id under its current number. A server
// without UIDL (or a row without an id) is asked at the stored number: LIST n for the size
// and TOP n 0 for the Message-ID, and both must be the stored ones.
class MessageLocator {
public:
    explicit MessageLocator(TPOP3Send &session) : m_session(session) {}

    LocatedMessage locate(const StoredMessage &message);
    // Whether the server gave its UIDL listing (known after the first look-up).
    bool listedUids() const { return m_numbersByUid.has_value(); }

private:
    LocatedMessage byUid(const StoredMessage &message) const;
    LocatedMessage atStoredNumber(const StoredMessage &message);
    LocatedMessage notAsked() const;

    TPOP3Send &m_session;
    bool m_asked = false;
    // Ids the listing gives twice name no message.
    std::optional<QHash<QByteArray, int>> m_numbersByUid;
};

} // namespace desktop
