/*
 * Fingerprints messages so that the generated corpus, a POP3 retrieval and stored files can be
 * compared as sorted lists, whatever order the messages come in. readMailbox runs one whole client
 * session. It sums the bytes of the un-stuffed lines it receives and reports any failure in the
 * result instead of throwing.
 */
#include "bench/proxy/MailboxReader.h"

#include "bench/proxy/MailCorpus.h"
#include "platform/text/TextLines.h"
#include "platform/net/Pop3Client.h"
#include "integration/support/ServerSupport.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace bench {

size_t messageFingerprint(const QList<QByteArray> &lines)
{
    // Seeding with the line count makes the count part of the hash, so an empty message gives 0
    // and lists differing only in trailing empty lines still differ.
    size_t seed = lines.size();
    for (const QByteArray &line : lines)
        seed = qHash(line, seed);
    return seed;
}

QList<size_t> corpusFingerprints(const QList<QByteArray> &messages)
{
    QList<size_t> prints;
    for (const QByteArray &message : messages)
        prints.append(messageFingerprint(text::lines(message)));
    // Sorting lets a plain list equality compare mailboxes whose messages arrive or are stored in
    // a different order.
    std::sort(prints.begin(), prints.end());
    return prints;
}

MailboxRead readMailbox(quint16 port, const QString &user, const QString &password)
{
    MailboxRead read;
    net::Pop3Client client;
    try {
        client.connectToServer(testsupport::LoopbackHost, port);
        client.login(user, password);
        for (const net::Pop3MessageSize &listed : client.list()) {
            const QList<QByteArray> lines = client.retr(listed.number, net::DotStuffing::Remove);
            for (const QByteArray &line : lines)
                read.lineBytes += line.size();
            read.fingerprints.append(messageFingerprint(lines));
        }
        client.quit();
    } catch (const std::exception &e) {
        read.error = QString::fromLocal8Bit(e.what());
    }
    // Sorted on both paths, so even a partial read compares like the corpus list.
    std::sort(read.fingerprints.begin(), read.fingerprints.end());
    return read;
}

} // namespace bench
