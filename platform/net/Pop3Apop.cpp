/*
 * Pulls the APOP time stamp out of a POP3 greeting and hashes it with the password; apopDigest
 * expects the stamp exactly as parseApopTimeStamp returns it, brackets included.
 */
#include "platform/net/Pop3Apop.h"

#include <QCryptographicHash>

namespace net {

std::optional<QByteArray> parseApopTimeStamp(QByteArrayView greeting)
{
    const qsizetype open = greeting.indexOf('<');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = greeting.indexOf('>', open + 1);
    if (close < 0 || close == open + 1)
        return std::nullopt;
    // For "+OK ready <1.2@h>" open is 10 and close is 16, so the slice is the seven bytes
    // "<1.2@h>".
    const QByteArrayView stamp = greeting.sliced(open, close - open + 1);
    for (char c : stamp) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::nullopt;
    }
    return stamp.toByteArray();
}

QByteArray apopDigest(QByteArrayView timeStamp, const QString &password)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(timeStamp);
    hash.addData(password.toUtf8());
    return hash.result().toHex();
}

} // namespace net
