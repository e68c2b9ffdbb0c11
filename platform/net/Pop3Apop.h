#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The APOP login of RFC 1939: the server's greeting carries a time stamp, and the client
// proves the password with a digest of time stamp and password instead of sending it.
namespace net {

// The time stamp of a greeting: the text from its first "<" to the next ">", both kept.
// None when there is no such text, or when it is just "<>" or holds a blank or a control
// character (a greeting's free text in angle brackets is not a time stamp).
std::optional<QByteArray> parseApopTimeStamp(QByteArrayView greeting);

// The lowercase hexadecimal MD5 digest of the time stamp followed by the password (UTF-8).
QByteArray apopDigest(QByteArrayView timeStamp, const QString &password);

} // namespace net
