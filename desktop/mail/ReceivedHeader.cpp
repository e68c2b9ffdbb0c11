/*
 * Reads what a receive run needs about each message from POP3 LIST and UIDL answers and from
 * decoded header values; every function works only on the text it is given.
 */
#include "desktop/mail/ReceivedHeader.h"

#include "platform/net/Pop3Replies.h"

namespace desktop {

qint64 listedSize(const QList<QByteArray> &listing, int number)
{
    // Message numbers count from 1, so number 3 reads listing[2]; 0 or a number past the listing
    // gives 0 instead of reading outside the list.
    if (number < 1 || number > listing.size())
        return 0;
    const std::optional<net::Pop3MessageSize> entry = net::parsePop3MessageSize(listing.at(number - 1));
    return entry ? entry->sizeBytes : 0;
}

QHash<int, QByteArray> uidsByNumber(const QList<QByteArray> &listing)
{
    QHash<int, QByteArray> uids;
    // A later line with the same message number replaces the earlier one, since QHash::insert
    // overwrites.
    for (const QByteArray &line : listing) {
        if (const std::optional<net::Pop3MessageUid> uid = net::parsePop3MessageUid(line))
            uids.insert(uid->number, uid->uid);
    }
    return uids;
}

bool hasAttachment(const QString &contentType)
{
    // section(';', 0, 0) keeps the text before the first ';', so "Multipart/Mixed; boundary=x"
    // counts as an attachment.
    return contentType.section(u';', 0, 0).trimmed().compare(QLatin1String("multipart/mixed"), Qt::CaseInsensitive)
           == 0;
}

QString firstRecipient(const QString &to)
{
    bool quoted = false;
    int angle = 0;
    // angle counts open '<' so commas inside an address are skipped, and a '>' with no open '<' is
    // ignored; "\"Lee, Ann\" <ann@x>, bob@y" gives "\"Lee, Ann\" <ann@x>".
    for (qsizetype i = 0; i < to.size(); ++i) {
        const QChar c = to.at(i);
        if (c == u'\\' && quoted)
            ++i; // a quoted pair: the next character is taken as it is
        else if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++angle;
        else if (!quoted && c == u'>' && angle > 0)
            --angle;
        else if (!quoted && angle == 0 && c == u',')
            return to.left(i).trimmed();
    }
    // No comma stood outside quotes and brackets, so the whole value is the one recipient.
    return to.trimmed();
}

} // namespace desktop
