/*
 * Generates a reproducible corpus of synthetic mail headers from one seeded Rng. For each header,
 * headerCorpus first decides between a short machine notice and a regular message. For a message,
 * drawMessage fixes spam, encoding, language, sender, owner, origin and send time. headerOf then
 * writes the trace fields, Date, From, To, Cc, Subject, Message-ID, Reply-To, MIME-Version,
 * Content-Type and the occasional fields, in that order. Every helper draws from the same Rng in
 * call order, so adding, removing or reordering a draw anywhere changes all later headers for the
 * same seed.
 */
#include "bench/HeaderCorpus.h"

#include "bench/HeaderParts.h"

namespace bench {
namespace {

constexpr qint64 CorpusStartSecs = 1704067200; // 2024-01-01
// One 365-day span in seconds, 31536000; drawn send times fall within one span after the start.
constexpr qint64 CorpusSpanSecs = 365 * 24 * 3600;

// What a header is made of, decided before any field is written.
struct Message {
    bool spam = false;
    bool raw = false; // non-ASCII names and subjects as encoded words, as a proxy sees them
    Language language = Language::English;
    Sender sender;
    Sender owner;
    Relay origin;
    qint64 sentSecs = 0;
};

QString addressOf(const Sender &sender)
{
    return sender.person.mailbox + u'@' + sender.domain;
}

QString ipIn(Rng &rng, const QString &prefix)
{
    return prefix + QStringLiteral("%1.%2").arg(rng.between(1, 254)).arg(rng.between(1, 254));
}

Language pickLanguage(Rng &rng)
{
    // A roll under 45 picks English, 45 to 74 picks German, and anything higher picks Russian.
    const int roll = rng.below(100);
    return roll < 45 ? Language::English : roll < 75 ? Language::German : Language::Russian;
}

Relay spamOrigin(Rng &rng)
{
    const QString ip = ipIn(rng, rng.pick(QStringList{"91.200.", "185.234.", "45.133."}));
    QString dashed = ip;
    dashed.replace(u'.', u'-');
    switch (rng.below(3)) {
    case 0:
        return {QStringLiteral("dsl-%1.dynamic.example-isp.net").arg(dashed), ip};
    case 1:
        return {QStringLiteral("ppp-%1.pool.example-tel.ru").arg(dashed), ip};
    default:
        return {QStringLiteral("unknown"), ip};
    }
}

Relay hamOrigin(Rng &rng)
{
    // Ham starts at a local client name with a private 192.168 address.
    const QStringList clients{"DESKTOP-4K2J9QF", "laptop.home", "[192.168.1.23]", "localhost"};
    return {rng.pick(clients), ipIn(rng, QStringLiteral("192.168."))};
}

// The machines a message passes, from the writer's computer to the owner's mail store.
QList<Relay> relayPath(Rng &rng, const Message &message)
{
    const QString ownerDomain = message.owner.domain;
    // Ham passes the sender's smtp host and, half the time, a numbered relay before the owner's
    // mx, while spam goes from its origin straight to the mx. Either way the path holds at least
    // two relays, so path.at(1) exists, which traceFields relies on for ham.
    QList<Relay> path{message.origin};
    if (!message.spam) {
        path << Relay{QStringLiteral("smtp.") + message.sender.domain,
                      ipIn(rng, rng.pick(QStringList{"198.51.", "203.0.", "85.13.", "217.72."}))};
        if (rng.percent(50))
            path << Relay{QStringLiteral("relay%1.").arg(rng.between(1, 4)) + message.sender.domain,
                          ipIn(rng, QStringLiteral("198.51."))};
    }
    path << Relay{QStringLiteral("mx%1.").arg(rng.between(1, 3)) + ownerDomain, ipIn(rng, "10.1.")};
    const QStringList inner{"filter.", "store.", "imap."};
    // below(4) and below(2) keep the hop count within the three names in inner, which inner.at(i)
    // needs.
    const int innerHops = message.spam ? rng.below(2) : rng.below(4);
    for (int i = 0; i < innerHops; ++i)
        path << Relay{inner.at(i) + ownerDomain, ipIn(rng, QStringLiteral("10.2."))};
    return path;
}

// *present tells an absent Subject field apart from one with an empty value. For roll r, spam has
// no field for r under 8, an empty one for 8 to 11, a shouted subject for 12 to 26 and a language
// subject otherwise. Ham has no field under 4, an empty one for 4 to 7, and a language subject
// otherwise.
QString subjectOf(Rng &rng, const Message &message, bool *present)
{
    *present = true;
    const int roll = rng.below(100);
    if (roll < (message.spam ? 8 : 4)) {
        *present = false;
        return {};
    }
    if (roll < (message.spam ? 12 : 8))
        return {};
    if (message.spam && roll < 27)
        return rng.pick(shoutedSubjects());
    return rng.pick(message.spam ? spamSubjectsOf(message.language)
                                 : hamSubjectsOf(message.language));
}

QString subjectField(Rng &rng, const Message &message)
{
    bool present = false;
    const QString subject = subjectOf(rng, message, &present);
    if (!present)
        return {};
    // An empty subject still yields the field, unlike an absent one.
    if (subject.isEmpty())
        return QStringLiteral("Subject: \r\n");
    // Only raw messages encode, and only their non-ASCII subjects. The output of encodedWords
    // already holds its own CR LF folds, so headerField writes it unfolded.
    if (message.raw && !isAscii(subject))
        return headerField(QStringLiteral("Subject"), encodedWords(subject));
    return headerField(QStringLiteral("Subject"), subject);
}

QString recipientsField(Rng &rng, const Message &message)
{
    // 45 percent of spam names no recipient but the empty group.
    if (message.spam && rng.percent(45))
        return QStringLiteral("To: undisclosed-recipients:;\r\n");
    QStringList list{mailboxText(rng, message.owner.person, message.owner.domain, message.raw)};
    // Ham adds 0 to 4 colleagues at the owner's domain, named in the message's language; spam
    // lists the owner alone.
    const int colleagues = message.spam ? 0 : rng.below(5);
    const QList<Person> people = peopleOf(message.language);
    for (int i = 0; i < colleagues; ++i)
        list << mailboxText(rng, rng.pick(people), message.owner.domain, message.raw);
    return headerField(QStringLiteral("To"), list.join(QStringLiteral(", ")));
}

QString copiesField(Rng &rng, const Message &message)
{
    // Only ham gets a Cc field, a quarter of the time, with 1 to 4 people at any of the language's
    // ham domains.
    if (message.spam || !rng.percent(25))
        return {};
    QStringList list;
    const QList<Person> people = peopleOf(message.language);
    const QStringList domains = hamDomainsOf(message.language);
    for (int i = rng.between(1, 4); i > 0; --i)
        list << mailboxText(rng, rng.pick(people), rng.pick(domains), message.raw);
    return headerField(QStringLiteral("Cc"), list.join(QStringLiteral(", ")));
}

QString contentTypeField(Rng &rng)
{
    QString type = rng.pick(contentTypes());
    // Multipart templates carry %1 and %2, filled with a six-digit number and 12 hex digits. Other
    // templates pass through unchanged, including the one with an extra line of its own.
    if (type.contains(QStringLiteral("%1")))
        type = type.arg(rng.between(100000, 999999)).arg(hexText(rng, 12));
    return type + QStringLiteral("\r\n");
}

// Fields that only some messages carry, mostly after the body-describing ones.
QString occasionalFields(Rng &rng, const Message &message)
{
    QString out;
    // Each probability is drawn on its own, so a header can collect several of these fields or
    // none.
    if (rng.percent(message.spam ? 60 : 70))
        out += rng.pick(message.spam ? spamMailers() : hamMailers()) + QStringLiteral("\r\n");
    if (rng.percent(15))
        out += QStringLiteral("X-Sieve: CMU Sieve 2.4\r\n");
    if (message.spam && rng.percent(12))
        out += QStringLiteral("Errors-To: bounce@") + message.sender.domain
            + QStringLiteral("\r\n");
    if (!message.spam && rng.percent(8))
        out += QStringLiteral("Sender: list-bounces@lists.example.org\r\n");
    if (rng.percent(3))
        out += QStringLiteral("Comment: sent via the web form\r\n");
    if (rng.percent(3))
        out += QStringLiteral("X-Complain-To: abuse@") + message.sender.domain
            + QStringLiteral("\r\n");
    // Written as two lines, the second starting with a blank; %1 appears twice and both places
    // take the sender's domain.
    if (rng.percent(message.spam ? 25 : 12))
        out += QStringLiteral("List-Unsubscribe: <mailto:unsubscribe@%1?subject=unsubscribe>,\r\n"
                              " <https://%1/unsubscribe?id=%2>\r\n")
                   .arg(message.sender.domain, hexText(rng, 24));
    if (message.spam && rng.percent(20))
        out += QStringLiteral("X-Priority: 1 (Highest)\r\n");
    return out;
}

QString traceFields(Rng &rng, const Message &message)
{
    const QString from = addressOf(message.sender);
    const QString to = addressOf(message.owner);
    QString out;
    // Return-Path is left out for about 20 percent of spam and 5 percent of ham.
    if (rng.percent(message.spam ? 80 : 95))
        out += QStringLiteral("Return-Path: <%1>\r\n").arg(from);
    const QList<Relay> path = relayPath(rng, message);
    // The chain gets the same sender and owner addresses as Return-Path and To, and counts each
    // hop's time on from the message's send time.
    out += receivedChain(rng, path, from, to, message.sentSecs);
    // The results name the last relay on the path, the owner's final machine.
    if (!message.spam && rng.percent(40))
        out += QStringLiteral("Authentication-Results: %1; spf=pass smtp.mailfrom=%2;\r\n"
                              "\tdkim=pass header.d=%3\r\n")
                   .arg(path.last().host, from, message.sender.domain);
    if (rng.percent(message.spam ? 20 : 45))
        out += dkimSignature(rng, message.sender.domain, message.sentSecs);
    // Lists and mailing services sign again with their own domain.
    if (!message.spam && rng.percent(15))
        out += dkimSignature(rng, QStringLiteral("list-service.example.net"), message.sentSecs);
    // For ham, path.at(1) is the sender's smtp relay, whose address the ARC set reports as the SPF
    // sender.
    if (!message.spam && rng.percent(20))
        out += arcSet(rng, message.sender.domain, path.at(1).ip, message.sentSecs);
    return out;
}

QString messageIdOf(Rng &rng, const Message &message)
{
    // Spam with a roll under 30 has no Message-ID, and 30 to 49 gets a bare localhost-style id.
    // Everything else, all ham included, gets a full id from messageIdField.
    const int roll = rng.below(100);
    if (message.spam && roll < 30)
        return {};
    if (message.spam && roll < 50)
        return QStringLiteral("Message-ID: <%1@localhost>\r\n").arg(hexText(rng, 20));
    return messageIdField(rng, message.sender.domain);
}

QString replyToOf(Rng &rng, const Message &message)
{
    if (!rng.percent(message.spam ? 30 : 8))
        return {};
    // Spam replies to a freshly picked spam sender, which may differ from the From sender; ham
    // replies to its own sender.
    const Sender other = message.spam ? rng.pick(spamSenders()) : message.sender;
    return QStringLiteral("Reply-To: ") + mailboxText(rng, other.person, other.domain, message.raw)
        + QStringLiteral("\r\n");
}

Message drawMessage(Rng &rng)
{
    Message message;
    // The draws happen in a fixed order: spam at 40 percent, raw at 35 percent, language, owner,
    // then sender and origin by kind, then time.
    message.spam = rng.percent(40);
    message.raw = rng.percent(35);
    message.language = pickLanguage(rng);
    message.owner = rng.pick(mailboxOwners());
    if (message.spam) {
        message.sender = rng.pick(spamSenders());
        message.origin = spamOrigin(rng);
    } else {
        message.sender
            = {rng.pick(peopleOf(message.language)), rng.pick(hamDomainsOf(message.language))};
        message.origin = hamOrigin(rng);
    }
    // The unsigned remainder places the send time at an offset below one span after the start.
    message.sentSecs = CorpusStartSecs + qint64(rng.next() % quint64(CorpusSpanSecs));
    return message;
}

QString headerOf(Rng &rng, const Message &message)
{
    QString header = traceFields(rng, message);
    // The Date offset is a whole number of hours from -5 to +3, drawn separately from the Received
    // dates.
    header += QStringLiteral("Date: ") + mailDate(message.sentSecs, 3600 * rng.between(-5, 3))
        + QStringLiteral("\r\n");
    header += QStringLiteral("From: ")
        + mailboxText(rng, message.sender.person, message.sender.domain, message.raw)
        + QStringLiteral("\r\n");
    header += recipientsField(rng, message);
    header += copiesField(rng, message);
    header += subjectField(rng, message);
    header += messageIdOf(rng, message);
    header += replyToOf(rng, message);
    header += QStringLiteral("MIME-Version: 1.0\r\n");
    header += contentTypeField(rng);
    header += occasionalFields(rng, message);
    return header;
}

// A machine's report to its owner: one local hop, few fields.
QString noticeHeader(Rng &rng)
{
    // A notice skips the message model entirely. It has no spam flag and no encoding, a single
    // Received hop on the owner's own machine, and a fixed +0100 offset.
    const Sender owner = rng.pick(mailboxOwners());
    const QString host = rng.pick(QStringList{"backup.", "nas.", "router."}) + owner.domain;
    const qint64 secs = CorpusStartSecs + qint64(rng.next() % quint64(CorpusSpanSecs));
    // The same queue id appears in the Received id and in the Message-ID, beside the send time in
    // seconds.
    const QString queueId = randomText(rng, 10, QStringLiteral("0123456789ABCDEF"));
    const QString date = mailDate(secs, 3600);
    return QStringLiteral("Return-Path: <root@%1>\r\n").arg(host)
        + QStringLiteral("Received: by %1 (Postfix, from userid 0)\r\n\tid %2; %3\r\n")
              .arg(host, queueId, date)
        + QStringLiteral("Date: %1\r\nFrom: Cron Daemon <root@%2>\r\n").arg(date, host)
        + QStringLiteral("To: %1@%2\r\n").arg(owner.person.mailbox, owner.domain)
        + rng.pick(QStringList{"Subject: Cron <root@backup> /usr/local/bin/backup.sh\r\n",
                               "Subject: Disk usage warning\r\n",
                               "Subject: SMART error (ATA error count increased)\r\n"})
        + QStringLiteral("Message-ID: <%1.%2@%3>\r\n").arg(QString::number(secs), queueId, host);
}

} // namespace

QStringList headerCorpus(int count, quint64 seed)
{
    // About 6 in 100 headers become notices; the rest are messages, of which about 40 percent are
    // spam.
    constexpr int NoticePercent = 6;
    Rng rng(seed);
    QStringList corpus;
    corpus.reserve(count);
    // The notice decision is the first draw of each header, so it advances the Rng before any
    // other choice.
    for (int i = 0; i < count; ++i)
        corpus << (rng.percent(NoticePercent) ? noticeHeader(rng)
                                              : headerOf(rng, drawMessage(rng)));
    return corpus;
}

} // namespace bench
