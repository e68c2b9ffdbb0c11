/*
 * Builds the pieces of synthetic headers for the corpus, drawing every random part from the
 * caller's Rng. Structured fields such as Received, DKIM and ARC are assembled from fixed text
 * joined with Fold continuations. headerField folds free-text values at blanks. encodedWords turns
 * non-ASCII text into RFC 2047 words already split over folded lines, which headerField recognises
 * by their CR LF and leaves as they are. receivedChain chooses one of three server styles per hop
 * and stacks the fields newest first.
 */
#include "bench/HeaderParts.h"

#include <QDateTime>
#include <QLocale>

namespace bench {
namespace {

constexpr int MaxLineChars = 76;
// Text is cut into pieces of this many UTF-16 units before encoding; 40 units become words of 18,
// 18 and 4.
constexpr int EncodedChunkChars = 18;

// CR LF then a tab, the continuation that folds structured fields onto the next line.
const QString Fold = QStringLiteral("\r\n\t");

QString utcOffsetText(int utcOffsetSecs)
{
    // Works on the magnitude and adds the sign separately: -18000 gives 300 minutes and "-0500",
    // 19800 gives "+0530", and 0 gives "+0000".
    const int minutes = qAbs(utcOffsetSecs) / 60;
    return QStringLiteral("%1%2%3")
        .arg(utcOffsetSecs < 0 ? u'-' : u'+')
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString qEncodedLatin1(const QString &text)
{
    QString out;
    // Only called on text that fits Latin-1, so toLatin1 loses nothing. A blank becomes an
    // underscore, ASCII letters and digits stay, and every other byte becomes =XX in upper-case
    // hex, so "Grüße" becomes Gr=FC=DFe.
    for (const char byte : text.toLatin1()) {
        const uchar c = uchar(byte);
        if (c == ' ')
            out += u'_';
        else if (c < 0x80 && QChar(c).isLetterOrNumber())
            out += QChar(c);
        else
            out += QStringLiteral("=%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("=?ISO-8859-1?Q?%1?=").arg(out);
}

QString bEncodedUtf8(const QString &text)
{
    // The whole chunk goes into one base64 word of its UTF-8 bytes.
    return QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(text.toUtf8().toBase64()));
}

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QString hopPostfix(Rng &rng, const Relay &from, const Relay &by, const QString &recipient,
                   const QString &date)
{
    // In about 15 percent of hops the reverse lookup name reads unknown instead of the host.
    const QString reverseName = rng.percent(15) ? QStringLiteral("unknown") : from.host;
    return QStringLiteral("Received: from %1 (%2 [%3])").arg(from.host, reverseName, from.ip) + Fold
        + QStringLiteral("by %1 (Postfix) with ESMTPS id %2")
              .arg(by.host, randomText(rng, 10, "0123456789ABCDEF"))
        + Fold + QStringLiteral("for <%1>; %2\r\n").arg(recipient, date);
}

QString hopExim(Rng &rng, const Relay &from, const Relay &by, const QString &envelopeFrom,
                const QString &date)
{
    return QStringLiteral("Received: from [%1] (helo=%2)").arg(from.ip, from.host) + Fold
        + QStringLiteral("by %1 with esmtpsa  (TLS1.3) tls TLS_AES_256_GCM_SHA384").arg(by.host)
        + Fold + QStringLiteral("(Exim 4.96)") + Fold
        + QStringLiteral("(envelope-from <%1>)").arg(envelopeFrom) + Fold
        + QStringLiteral("id 1r%1-000%2-%3; %4\r\n")
              .arg(base64Text(rng, 4), base64Text(rng, 3), base64Text(rng, 2), date);
}

QString hopExchange(Rng &rng, const Relay &from, const Relay &by, const QString &date)
{
    // This style continues lines with CR LF and a blank instead of Fold, and its receiving address
    // is a random 10.x.y.z rather than the relay's own.
    return QStringLiteral("Received: from %1 (%2) by\r\n %3 (10.%4.%5.%6) with Microsoft SMTP "
                          "Server (version=TLS1_2,\r\n cipher=TLS_ECDHE_RSA_WITH_AES_256_GCM_"
                          "SHA384) id 15.20.7633.22; %7\r\n")
        .arg(from.host, from.ip, by.host)
        .arg(rng.below(256))
        .arg(rng.below(256))
        .arg(rng.below(256))
        .arg(date);
}

} // namespace

QString mailDate(qint64 secsSinceEpoch, int utcOffsetSecs)
{
    // The C locale keeps day and month names in English whatever the system locale. The offset is
    // appended separately because the format string has no zone part.
    const QDateTime at
        = QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::OffsetFromUTC, utcOffsetSecs);
    return QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss "))
        + utcOffsetText(utcOffsetSecs);
}

QString randomText(Rng &rng, int length, const QString &alphabet)
{
    QString out;
    out.reserve(length);
    // Each character is an independent pick from alphabet, one draw per character.
    for (int i = 0; i < length; ++i)
        out += alphabet.at(rng.below(int(alphabet.size())));
    return out;
}

QString hexText(Rng &rng, int length)
{
    return randomText(rng, length, QStringLiteral("0123456789abcdef"));
}

QString base64Text(Rng &rng, int length)
{
    return randomText(
        rng, length,
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

QString encodedWords(const QString &text)
{
    QStringList words;
    // Empty text yields no words and an empty result.
    for (qsizetype from = 0; from < text.size(); from += EncodedChunkChars) {
        const QString chunk = text.mid(from, EncodedChunkChars);
        // Each chunk picks its encoding on its own, so one text can mix Q and B words.
        words << (fitsLatin1(chunk) ? qEncodedLatin1(chunk) : bEncodedUtf8(chunk));
    }
    // Joining with CR LF and a blank puts each word on its own folded line; headerField takes that
    // CR LF as the sign of a value already folded.
    return words.join(QStringLiteral("\r\n "));
}

QString headerField(const QString &name, const QString &value)
{
    // A value that is already folded is written as it is after "Name: ", with no further folding.
    if (value.contains(QStringLiteral("\r\n")))
        return name + QStringLiteral(": ") + value + QStringLiteral("\r\n");
    QString out;
    QString line = name + u':';
    for (const QString &word : value.split(u' ')) {
        // A line breaks when a blank plus the next word would pass 76 characters, but never while
        // it holds only "Name:", so a very long first word stays beside the name; words themselves
        // are never split. For example, a 70-character line meeting an 8-character word gives 70 +
        // 1 + 8 = 79 > 76, so the word starts the next line.
        if (line.size() + 1 + word.size() > MaxLineChars && line.size() > name.size() + 1) {
            out += line + QStringLiteral("\r\n");
            // After the clear, the next word is added after a blank, which becomes the leading
            // whitespace of the continuation line.
            line.clear();
        }
        line += u' ' + word;
    }
    return out + line + QStringLiteral("\r\n");
}

QString mailboxText(Rng &rng, const Person &person, const QString &domain, bool raw)
{
    const QString address = person.mailbox + u'@' + domain;
    // Only raw mailboxes with a non-ASCII display name are encoded.
    const bool encode = raw && !isAscii(person.display);
    const QString display = encode ? encodedWords(person.display) : person.display;
    // The draw chooses among five forms: 0 the bare address, 1 a quoted "Last, First" form, 2 the
    // quoted display name, 3 and 4 the plain display name. Cases 1 and 2 fall back to the plain
    // form when their quoted form cannot be written.
    switch (rng.below(5)) {
    case 0:
        return address;
    case 1:
        if (!encode && person.display.contains(u' ')) {
            const qsizetype blank = person.display.indexOf(u' ');
            // Splits at the first blank only, so "First Middle Last" becomes "Middle Last, First".
            return QStringLiteral("\"%1, %2\" <%3>")
                .arg(person.display.mid(blank + 1), person.display.left(blank), address);
        }
        break;
    case 2:
        if (!encode)
            return QStringLiteral("\"%1\" <%2>").arg(person.display, address);
        break;
    default:
        break;
    }
    return QStringLiteral("%1 <%2>").arg(display, address);
}

QString receivedChain(Rng &rng, const QList<Relay> &path, const QString &envelopeFrom,
                      const QString &recipient, qint64 sentSecs)
{
    QString chain;
    qint64 at = sentSecs;
    // Hop i describes the step from path[i - 1] to path[i], so n relays give n - 1 fields and a
    // path of one relay gives none.
    for (qsizetype hop = 1; hop < path.size(); ++hop) {
        // Each hop comes 1 to 40 seconds after the previous one, so times rise along the path, and
        // each carries its own whole-hour offset.
        at += rng.between(1, 40);
        const QString date = mailDate(at, 3600 * rng.between(-5, 3));
        QString field;
        switch (rng.below(3)) {
        case 0:
            field = hopPostfix(rng, path.at(hop - 1), path.at(hop), recipient, date);
            break;
        case 1:
            field = hopExim(rng, path.at(hop - 1), path.at(hop), envelopeFrom, date);
            break;
        default:
            field = hopExchange(rng, path.at(hop - 1), path.at(hop), date);
            break;
        }
        // Prepending puts the last hop on top, as each server adds its field above the ones
        // already there.
        chain.prepend(field);
    }
    return chain;
}

QString dkimSignature(Rng &rng, const QString &domain, qint64 secs)
{
    // The tag values are random base64 of fixed lengths; only the d= domain and the t= time come
    // from the arguments.
    return QStringLiteral("DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=%1;").arg(domain)
        + Fold + QStringLiteral("s=selector%1; t=%2;").arg(rng.between(1, 2)).arg(secs) + Fold
        + QStringLiteral("h=from:to:subject:date:message-id:mime-version:content-type;") + Fold
        + QStringLiteral("bh=%1=;").arg(base64Text(rng, 43)) + Fold
        + QStringLiteral("b=%1").arg(base64Text(rng, 70)) + Fold + base64Text(rng, 72) + Fold
        + base64Text(rng, 72) + Fold + base64Text(rng, 56) + QStringLiteral("==\r\n");
}

QString arcSet(Rng &rng, const QString &domain, const QString &senderIp, qint64 secs)
{
    // All three ARC fields use instance 1 and a fixed signing domain; domain and senderIp appear
    // only in the authentication results.
    const QString seal = QStringLiteral("ARC-Seal: i=1; a=rsa-sha256; t=%1; cv=none;").arg(secs)
        + Fold + QStringLiteral("d=google.com; s=arc-20160816;") + Fold
        + QStringLiteral("b=%1").arg(base64Text(rng, 70)) + Fold + base64Text(rng, 72) + Fold
        + base64Text(rng, 72) + QStringLiteral("==\r\n");
    const QString signature =
        QStringLiteral("ARC-Message-Signature: i=1; a=rsa-sha256; c=relaxed/relaxed; d=google.com;")
        + Fold + QStringLiteral("s=arc-20160816;") + Fold
        + QStringLiteral("h=to:subject:message-id:date:from:mime-version:dkim-signature;") + Fold
        + QStringLiteral("bh=%1=;").arg(base64Text(rng, 43)) + Fold
        + QStringLiteral("b=%1").arg(base64Text(rng, 70)) + Fold + base64Text(rng, 72)
        + QStringLiteral("==\r\n");
    const QString results = QStringLiteral("ARC-Authentication-Results: i=1; mx.google.com;") + Fold
        + QStringLiteral("dkim=pass header.i=@%1 header.s=selector1 header.b=%2;")
              .arg(domain, base64Text(rng, 8))
        + Fold
        + QStringLiteral("spf=pass (google.com: domain of bounce@%1 designates %2 as permitted "
                         "sender) smtp.mailfrom=bounce@%1;")
              .arg(domain, senderIp)
        + Fold
        + QStringLiteral("dmarc=pass (p=NONE sp=NONE dis=NONE) header.from=%1\r\n").arg(domain);
    return seal + signature + results;
}

QString messageIdField(Rng &rng, const QString &domain)
{
    QString id;
    // There are three id styles; in the second, the slashes of the base64 local part are turned
    // into underscores.
    switch (rng.below(3)) {
    case 0:
        id = QStringLiteral("%1.%2@%3")
                 .arg(hexText(rng, 16))
                 .arg(rng.between(1000, 99999))
                 .arg(domain);
        break;
    case 1:
        id = QStringLiteral("CA+%1@mail.gmail.com").arg(base64Text(rng, 40).replace(u'/', u'_'));
        break;
    default:
        id = QStringLiteral("%1@AM%2PR04MB%3.eurprd04.prod.outlook.com")
                 .arg(randomText(rng, 36, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")))
                 .arg(rng.between(0, 9))
                 .arg(rng.between(1000, 9999));
        break;
    }
    return QStringLiteral("Message-ID: <%1>\r\n").arg(id);
}

} // namespace bench
