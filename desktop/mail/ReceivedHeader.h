#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// What the receive run reads from one fetched header besides the verdict. Pure functions
// over the server's listing and the decoded header lines.
namespace desktop {

// The size of message `number` from a LIST answer: line `number` (counted from 1) holds the
// message number, a blank and the size (net::parsePop3MessageSize, which clamps it). 0 when
// there is no such line or it does not read.
qint64 listedSize(const QList<QByteArray> &listing, int number);

// The unique ids of a UIDL answer by message number; lines that do not read are left out.
QHash<int, QByteArray> uidsByNumber(const QList<QByteArray> &listing);

// A message with attachments: its Content-Type, cut before the first ";" and trimmed, is
// "multipart/mixed" in any letter case.
bool hasAttachment(const QString &contentType);

// The first recipient of a To value: the text before the first comma that stands outside
// double quotes and angle brackets (a display name "Lee, Ann" holds a comma), trimmed.
QString firstRecipient(const QString &to);

} // namespace desktop
