#pragma once

#include "bench/HeaderWords.h"
#include "bench/Rng.h"

#include <QList>
#include <QString>

// Formatting of single header fields for the corpus. Every returned field ends with CR LF.
namespace bench {

// One machine on a message's way: its name as it greets, its address.
struct Relay {
    QString host;
    QString ip;
};

// "Tue, 03 Dec 2024 10:15:02 +0100"
QString mailDate(qint64 secsSinceEpoch, int utcOffsetSecs);
QString randomText(Rng &rng, int length, const QString &alphabet);
QString hexText(Rng &rng, int length);
QString base64Text(Rng &rng, int length);
bool isAscii(const QString &text);
// RFC 2047 encoded words: Q in ISO-8859-1 when the text fits Latin-1, B in UTF-8 otherwise;
// long texts become several words on folded lines.
QString encodedWords(const QString &text);
// "Name: value", folded at blanks so that no line is longer than 76 characters.
QString headerField(const QString &name, const QString &value);
// An address with or without a display name, in one of the forms mail programs write.
// raw: a display name beyond ASCII is written as encoded words.
QString mailboxText(Rng &rng, const Person &person, const QString &domain, bool raw);

// The Received fields of a message that went from path[0] along to path.last(), newest
// first, as path.size() - 1 hops.
QString receivedChain(Rng &rng, const QList<Relay> &path, const QString &envelopeFrom,
                      const QString &recipient, qint64 sentSecs);
QString dkimSignature(Rng &rng, const QString &domain, qint64 secs);
QString arcSet(Rng &rng, const QString &domain, const QString &senderIp, qint64 secs);
QString messageIdField(Rng &rng, const QString &domain);

} // namespace bench
