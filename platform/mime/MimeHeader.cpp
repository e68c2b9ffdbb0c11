#include "platform/mime/MimeHeader.h"

#include "platform/mime/GMimeSupport.h"

#include <QTimeZone>

#include <optional>

namespace mime {
namespace {

QString decodeWith(GMimeParserOptions *options, const QByteArray &raw)
{
    // GMime reads a C string: a NUL byte would hide the rest of the line.
    QByteArray text = raw;
    text.replace('\0', ' ');
    const GMimeText decoded(g_mime_utils_header_decode_text(options, text.constData()));
    return decoded ? QString::fromUtf8(decoded.get()) : QString();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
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
    for (const QByteArray &line : rawLines)
        decoded.append(decodeWith(options.get(), line));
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
