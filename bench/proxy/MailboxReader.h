#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace bench {

// What a POP3 session read, reduced to what a comparison needs: one fingerprint per
// message (of its lines after un-stuffing) and the bytes of those lines.
struct MailboxRead {
    QList<size_t> fingerprints; // sorted
    qint64 lineBytes = 0;
    QString error;              // empty when the session ran to its QUIT
};

size_t messageFingerprint(const QList<QByteArray> &lines);
// The sorted fingerprints of messages as generated (CR LF line ends, not stuffed).
QList<size_t> corpusFingerprints(const QList<QByteArray> &messages);

// One session as a mail client runs it: log in, LIST, RETR every listed message, QUIT.
// Nothing is deleted, so the same mailbox can be read again.
MailboxRead readMailbox(quint16 port, const QString &user, const QString &password);

} // namespace bench
