/*
 * Finds a stored message again in the current POP3 session. It goes by unique id through a UIDL
 * listing taken once per locator, or by checking the size and Message-ID at the stored number. A
 * server's -ERR counts as a refusal, and any other failed exchange gives Failed with the session's
 * result string.
 */
#include "desktop/mail/MessageLocator.h"

#include "desktop/mail/ReceivedHeader.h"
#include "filter/RawHeaderFields.h"
#include "platform/net/Pop3Replies.h"

namespace desktop {

namespace {

// A refusal is the server's word that it has no such message; anything else is a failure
// to ask.
bool refusedByServer(const QString &resultString)
{
    // Compares the reply's start case-sensitively, so only an exact "-ERR" counts as a refusal.
    return resultString.startsWith(QLatin1String("-ERR"));
}

} // namespace

LocatedMessage MessageLocator::locate(const StoredMessage &message)
{
    // m_asked is set before asking, so even a broken UIDL exchange is never repeated: later
    // look-ups go by stored number.
    if (!m_asked) {
        m_asked = true;
        if (m_session.Uidl(0)) {
            QHash<QByteArray, int> numbers;
            // An id listed twice, e.g. "abc" at numbers 3 and 7, is removed from the map, so a row
            // with that id is reported Changed rather than matched to either.
            QSet<QByteArray> twice;
            for (const auto &[number, uid] : uidsByNumber(m_session.FullResult()).asKeyValueRange()) {
                if (numbers.contains(uid))
                    twice.insert(uid);
                numbers.insert(uid, number);
            }
            for (const QByteArray &uid : std::as_const(twice))
                numbers.remove(uid);
            m_numbersByUid = std::move(numbers);
        } else if (!refusedByServer(m_session.ResultString())) {
            return notAsked();
        }
    }
    // A row without an id goes by number even when the listing exists.
    if (m_numbersByUid && !message.uidl.isEmpty())
        return byUid(message);
    return atStoredNumber(message);
}

LocatedMessage MessageLocator::byUid(const StoredMessage &message) const
{
    const auto found = m_numbersByUid->constFind(message.uidl.toLatin1());
    if (found == m_numbersByUid->cend())
        return {LocatedMessage::Kind::Changed, 0, QStringLiteral("the server no longer holds this message")};
    return {LocatedMessage::Kind::Found, found.value(), {}};
}

LocatedMessage MessageLocator::atStoredNumber(const StoredMessage &message)
{
    // Turns a failing LIST or TOP into Changed on -ERR, otherwise into Failed.
    const auto failed = [this]() -> LocatedMessage {
        if (!refusedByServer(m_session.ResultString()))
            return notAsked();
        return {LocatedMessage::Kind::Changed, 0,
                QStringLiteral("the server no longer holds this message: ") + m_session.ResultString()};
    };
    if (!m_session.List(message.number))
        return failed();
    const QString status = m_session.ResultString();
    const std::optional<net::Pop3MessageSize> listed =
        net::parsePop3MessageSize(net::parsePop3StatusLine(status.toLatin1()).text);
    // A status line that does not parse counts as a changed message, as a size mismatch does.
    if (!listed || listed->sizeBytes != message.size)
        return {LocatedMessage::Kind::Changed, 0,
                QStringLiteral("message #%1 is another message now (its size differs)").arg(message.number)};
    if (!m_session.Top(message.number, 0))
        return failed();
    // TOP n 0 brings the header only; its Message-ID must equal the stored text exactly, letter
    // case included.
    if (QString::fromLatin1(filter::rawFieldValue(m_session.FullResult(), "Message-ID")) != message.messageId)
        return {LocatedMessage::Kind::Changed, 0,
                QStringLiteral("message #%1 is another message now (its Message-ID differs)").arg(message.number)};
    return {LocatedMessage::Kind::Found, message.number, {}};
}

LocatedMessage MessageLocator::notAsked() const
{
    return {LocatedMessage::Kind::Failed, 0, m_session.ResultString()};
}

} // namespace desktop
