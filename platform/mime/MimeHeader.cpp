#include "platform/mime/MimeHeader.h"

#include "platform/mime/GMimeSupport.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <optional>

namespace mime {
namespace {

// The text with every B encoded word rewritten as the Q word of the same bytes. GMime joins
// adjacent words of one charset before it decodes them (so that a character split over two
// words comes out whole), but it joins B words as one base64 text, and base64 ends at the
// first padding: "=?UTF-8?B?w6Q=?= =?UTF-8?B?w7Y=?=" gave "ä" alone, the rest of the
// subject lost. Q words join byte for byte.
QByteArray withBase64WordsAsQ(const QByteArray &text)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?[Bb]\\?([A-Za-z0-9+/=]*)\\?="));
    const QString latin1 = QString::fromLatin1(text);
    QByteArray out;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = word.globalMatch(latin1); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto decoded = QByteArray::fromBase64Encoding(match.captured(2).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue; // left for GMime to keep as it is
        out += text.sliced(done, match.capturedStart() - done);
        out += "=?" + match.captured(1).toLatin1() + "?Q?" + decoded.decoded.toPercentEncoding({}, "_", '=') + "?=";
        done = match.capturedEnd();
    }
    return done == 0 ? text : out + text.sliced(done);
}

QString decodeWith(GMimeParserOptions *options, const QByteArray &raw)
{
    // GMime reads a C string: a NUL byte would hide the rest of the line.
    QByteArray text = withBase64WordsAsQ(raw);
    text.replace('\0', ' ');
    const GMimeText decoded(g_mime_utils_header_decode_text(options, text.constData()));
    return decoded ? QString::fromUtf8(decoded.get()) : QString();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

bool isFoldedLine(QByteArrayView line)
{
    return !line.isEmpty() && isBlankByte(line.front());
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlankByte(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlankByte(text.back()))
        text.chop(1);
    return text;
}

// Whether a fold stands between two encoded words (or before more blanks that may lead to
// one), where RFC 2047 drops the white space: the lines must then be decoded as one text.
// Taking a fold for such a place when it is none costs only the line break, as the text
// decodes the same whole.
bool foldBetweenEncodedWords(QByteArrayView before, QByteArrayView after)
{
    const QByteArrayView next = trimmedBlanks(after);
    return trimmedBlanks(before).endsWith("?=") && (next.isEmpty() || next.startsWith("=?"));
}

// The header's lines (up to the first empty one) as the pieces that are decoded each as a
// whole: a field's folded lines stay lines of their own, except where the fold stands
// between encoded words; there the lines are unfolded (the line break removed, the blanks
// kept) into one piece.
QList<QByteArray> decodingPieces(const QList<QByteArray> &rawLines)
{
    QList<QByteArray> pieces;
    bool inHeader = true;
    for (const QByteArray &line : rawLines) {
        if (inHeader && !pieces.isEmpty() && isFoldedLine(line) && foldBetweenEncodedWords(pieces.constLast(), line))
            pieces.last() += line;
        else
            pieces.append(line);
        inHeader = inHeader && !line.isEmpty();
    }
    return pieces;
}

bool isContinuation(const QString &line)
{
    return !line.isEmpty() && isBlank(line.front());
}

QStringView withoutLeadingBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    return text;
}

// The value of the field on this line when its name is `name`.
std::optional<QString> fieldValue(const QString &line, const QString &name)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || isContinuation(line))
        return std::nullopt;
    // obsolete syntax allows blanks between the name and the colon
    if (QStringView(line).left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return line.mid(colon + 1);
}

} // namespace

QStringList DecodedHeader(const QList<QByteArray> &rawLines)
{
    const ParserOptions options = makeDecodeOptions();
    QStringList decoded;
    decoded.reserve(rawLines.size());
    for (const QByteArray &piece : decodingPieces(rawLines))
        decoded.append(decodeWith(options.get(), piece));
    return decoded;
}

QString decodeText(const QByteArray &raw)
{
    const ParserOptions options = makeDecodeOptions();
    return decodeWith(options.get(), raw);
}

QList<QByteArray> headerLines(const QByteArray &message)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        const qsizetype next = end < 0 ? message.size() : end + 1;
        if (end < 0)
            end = message.size();
        if (end > start && message.at(end - 1) == '\r')
            --end; // CR LF
        if (end == start)
            break; // the empty line that ends the header
        lines.append(message.mid(start, end - start));
        start = next;
    }
    return lines;
}

QString headerValue(const QStringList &lines, const QString &name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::optional<QString> value = fieldValue(lines.at(i), name);
        if (!value)
            continue;
        for (++i; i < lines.size() && isContinuation(lines.at(i)); ++i)
            *value += u' ' + withoutLeadingBlanks(lines.at(i)).toString();
        return value->trimmed();
    }
    return {};
}

QDateTime headerDate(const QString &value)
{
    initGMimeOnce();
    const QByteArray text = value.trimmed().toUtf8();
    if (text.isEmpty() || text.contains('\0'))
        return {};
    GDateTime *parsed = g_mime_utils_header_decode_date(text.constData());
    if (!parsed)
        return {};
    const qint64 seconds = g_date_time_to_unix(parsed);
    const int offsetSeconds = int(g_date_time_get_utc_offset(parsed) / G_TIME_SPAN_SECOND);
    g_date_time_unref(parsed);
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(offsetSeconds));
}

} // namespace mime
