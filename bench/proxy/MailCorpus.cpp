/*
 * Generates synthetic business mail for the proxy benchmarks. mailCorpus chooses a target size for
 * each message between the smallest and the largest size, spread evenly on a log scale, and hands
 * it to a fresh MessageWriter. The writer builds a header, then plain text up to the target, or,
 * for targets above 24 KiB, a multipart message with a text part and a base64 attachment that
 * fills the rest. All randomness comes from one Rng shared across the messages in order, and every
 * line ends in CRLF.
 */
#include "bench/proxy/MailCorpus.h"

#include "bench/Rng.h"

#include <QStringList>

#include <cctype>
#include <cmath>

namespace bench {

namespace {

// Text is wrapped at 72 columns, and base64 is cut into lines of 76 characters.
constexpr int TextColumns = 72;
constexpr int Base64Columns = 76;
// Targets above this become multipart messages with an attachment; targets at or below it are
// plain text only.
constexpr int AttachmentAboveBytes = 24 * 1024;
// The text part of a multipart message adds between 2 KiB and this much after the header.
constexpr int LongestTextPartBytes = 12 * 1024;

const QList<QByteArray> Words = {
    "the", "meeting", "report", "budget", "project", "schedule", "team", "review", "draft", "version",
    "customer", "order", "invoice", "delivery", "warehouse", "shipment", "quarter", "figures", "numbers",
    "please", "thanks", "regards", "tomorrow", "morning", "afternoon", "week", "month", "office", "call",
    "agenda", "minutes", "notes", "attached", "document", "spreadsheet", "presentation", "slides", "feedback",
    "question", "answer", "update", "status", "release", "server", "backup", "network", "printer", "access",
    "password", "account", "holiday", "travel", "hotel", "flight", "train", "ticket", "conference", "room",
    "and", "or", "but", "with", "without", "before", "after", "during", "about", "from", "into", "over",
    "we", "you", "they", "it", "is", "are", "was", "will", "would", "should", "could", "can", "need", "have",
    "a", "an", "this", "that", "these", "those", "some", "all", "every", "each", "other", "new", "old",
    "final", "first", "last", "next", "early", "late", "quick", "short", "long", "important", "small",
};
const QList<QByteArray> FirstNames = {"Anna", "Bernd", "Clara", "David", "Elena", "Frank", "Greta", "Hugo",
                                      "Ines", "Jonas", "Karin", "Lukas", "Maria", "Nils", "Olga", "Paul"};
const QList<QByteArray> LastNames = {"Becker", "Fischer", "Hoffmann", "Klein", "Lange", "Meyer", "Neumann",
                                     "Richter", "Schmidt", "Schulz", "Wagner", "Weber", "Wolf", "Zimmermann"};
const QList<QByteArray> Domains = {"example.com", "example.org", "example.net", "mail.example.de", "corp.example"};
const QList<QByteArray> Weekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const QList<QByteArray> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Body lines a mail client writes and a POP3 server must dot-stuff.
const QList<QByteArray> DotLines = {".", "..", "...and so on", ".profile and .bashrc are attached", ". end of list"};

// Writes a single message; it holds a reference to the caller's Rng, so it must not outlive it.
// The serial makes the boundary, the Message-ID and the attachment name differ from message to
// message.
class MessageWriter {
public:
    MessageWriter(Rng &rng, int serial) : m_rng(rng), m_serial(serial) {}

    // The target is approximate: text stops at the first paragraph that reaches it and then adds a
    // signature, and the attachment stops once its estimated encoded size reaches it, so a message
    // usually ends somewhat past the target.
    QByteArray write(int targetBytes)
    {
        const bool attachment = targetBytes > AttachmentAboveBytes;
        writeHeader(attachment);
        if (!attachment) {
            writeText(targetBytes);
            return m_message;
        }
        line("This is a multi-part message in MIME format.");
        line("");
        line("--" + boundary());
        line("Content-Type: text/plain; charset=us-ascii");
        line("");
        // The text part ends between 2 KiB and 12 KiB past what has been written so far, whatever
        // the target is; the attachment makes up the rest.
        writeText(m_message.size() + m_rng.between(2 * 1024, LongestTextPartBytes));
        writeAttachment(targetBytes);
        return m_message;
    }

private:
    // Every line goes through here, so every line of the message ends in CRLF.
    void line(const QByteArray &text) { m_message += text + "\r\n"; }

    QByteArray person()
    {
        return m_rng.pick(FirstNames) + ' ' + m_rng.pick(LastNames);
    }

    // Lowercases the name and joins its parts with a dot: "Anna Becker" becomes "anna.becker@"
    // followed by a randomly picked domain.
    QByteArray address(const QByteArray &name)
    {
        return name.toLower().replace(' ', '.') + '@' + m_rng.pick(Domains);
    }

    QByteArray words(int count)
    {
        QByteArrayList picked;
        for (int i = 0; i < count; ++i)
            picked.append(m_rng.pick(Words));
        return picked.join(' ');
    }

    // For serial 7 this gives "----=_Part_7"; the same value is written in the Content-Type header
    // and in every delimiter line.
    QByteArray boundary() const { return "----=_Part_" + QByteArray::number(m_serial); }

    void writeHeader(bool attachment)
    {
        const QByteArray from = person();
        const QByteArray to = person();
        line("Return-Path: <" + address(from) + ">");
        line("Received: from mx" + QByteArray::number(m_rng.between(1, 9)) + "." + m_rng.pick(Domains)
             + " (mx.example.net [192.0.2." + QByteArray::number(m_rng.between(1, 254)) + "])");
        // The tab at the start continues the Received field on a second, folded line.
        line("\tby mail.example.com with ESMTP id " + QByteArray::number(m_rng.next() % 1000000000ULL)
             + "; " + date());
        line("From: " + from + " <" + address(from) + ">");
        line("To: " + to + " <" + address(to) + ">");
        line("Subject: " + words(m_rng.between(2, 8)));
        line("Date: " + date());
        line("Message-ID: <" + QByteArray::number(m_serial) + "." + QByteArray::number(m_rng.next() % 100000000ULL)
             + "@" + m_rng.pick(Domains) + ">");
        line("MIME-Version: 1.0");
        if (attachment)
            line("Content-Type: multipart/mixed; boundary=\"" + boundary() + "\"");
        else
            line("Content-Type: text/plain; charset=us-ascii");
        line("");
    }

    QByteArray date()
    {
        // Days run only from 1 to 28, so the date is valid in every month; the year and the zone
        // are fixed.
        return m_rng.pick(Weekdays) + ", " + QByteArray::number(m_rng.between(1, 28)) + ' ' + m_rng.pick(Months)
            + " 2024 " + QByteArray::number(m_rng.between(10, 23)) + ':' + QByteArray::number(m_rng.between(10, 59))
            + ":00 +0100";
    }

    // Paragraphs of wrapped sentences until the message reaches endBytes, then a signature.
    void writeText(qsizetype endBytes)
    {
        line("Hello " + m_rng.pick(FirstNames) + ",");
        line("");
        // The size is checked only before each paragraph, so the text overshoots endBytes by up to
        // one paragraph plus the signature.
        while (m_message.size() < endBytes) {
            // About one paragraph in ten is preceded by a line that starts with a dot, so the
            // server has dot-stuffing to do.
            if (m_rng.percent(10))
                line(m_rng.pick(DotLines));
            // About one paragraph in five is quoted, with every one of its lines starting with ">
            // ".
            writeParagraph(m_rng.percent(20) ? "> " : "");
            line("");
        }
        line("-- ");
        line(person());
    }

    void writeParagraph(const QByteArray &prefix)
    {
        QByteArray current = prefix;
        const int sentences = m_rng.between(2, 6);
        for (int s = 0; s < sentences; ++s) {
            QByteArray sentence = words(m_rng.between(5, 16)) + '.';
            // The cast to unsigned char keeps std::toupper away from negative char values, which
            // are undefined for it.
            sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
            for (const QByteArray &word : sentence.split(' ')) {
                // A line is flushed only when it already holds a word and the next word would push
                // it past 72 columns. At 68 characters, "budget" gives 68 + 1 + 6 = 75, so the
                // line is flushed; a word longer than the width still goes on a line of its own.
                if (current.size() > prefix.size() && current.size() + 1 + word.size() > TextColumns) {
                    line(current);
                    current = prefix;
                }
                // A space is put only between words, never right after the prefix.
                current += (current.size() > prefix.size() ? " " : "") + word;
            }
        }
        line(current);
    }

    void writeAttachment(int targetBytes)
    {
        line("");
        line("--" + boundary());
        line("Content-Type: application/octet-stream; name=\"data" + QByteArray::number(m_serial) + ".bin\"");
        line("Content-Transfer-Encoding: base64");
        line("Content-Disposition: attachment; filename=\"data" + QByteArray::number(m_serial) + ".bin\"");
        line("");
        QByteArray raw;
        // Raw bytes grow eight at a time until the header and text plus 4/3 of the raw size reach
        // the target; line ends are not counted. From 30000 bytes with a target of 40000, the loop
        // stops at 7504 raw bytes (10005 estimated), which encode to 10008 characters on 132
        // lines.
        while (m_message.size() + raw.size() * 4 / 3 < targetBytes) {
            const quint64 value = m_rng.next();
            // Appends the eight bytes of the value as they lie in memory, so the exact bytes
            // depend on the host's byte order.
            raw.append(reinterpret_cast<const char *>(&value), sizeof value);
        }
        const QByteArray encoded = raw.toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += Base64Columns)
            line(encoded.mid(at, Base64Columns));
        // The delimiter with the trailing "--" closes the multipart body.
        line("--" + boundary() + "--");
    }

    Rng &m_rng;
    int m_serial;
    QByteArray m_message;
};

} // namespace

// target = smallest × (largest / smallest)^share, with share drawn in millionths from 0 up. With a
// smallest of 2048 and a largest of 204800 the spread is 100: a share of 0.5 gives 20480 bytes,
// which is plain text, and a share of 1 gives 204800 bytes, which gets an attachment.
QList<QByteArray> mailCorpus(int count, quint64 seed, int smallestBytes, int largestBytes)
{
    Rng rng(seed);
    QList<QByteArray> messages;
    messages.reserve(count);
    const double spread = double(largestBytes) / double(smallestBytes);
    for (int serial = 1; serial <= count; ++serial) {
        const double share = double(rng.below(1000001)) / 1000000.0;
        const int target = int(smallestBytes * std::pow(spread, share));
        // Each message gets its own writer but shares the single rng, so every message's draws
        // follow those of the message before it.
        messages.append(MessageWriter(rng, serial).write(target));
    }
    return messages;
}

} // namespace bench
