/*
 * Turns a fetched message's raw lines into display text. Header lines go to mime::DecodedHeader.
 * TextBody rejoins the lines with LF, parses them with GMime, and searches the part tree, at most
 * MaxPartDepth levels deep, for the last text part. That part's bytes lose their transfer encoding
 * and are converted from its charset, or else by the UTF-8 then Windows-1252 fallback.
 */
#include "platform/mime/TMessaging.h"

#include "platform/mime/GMimeSupport.h"
#include "platform/mime/MimeHeader.h"

namespace mime {

namespace {

// Deeper nesting than this is not a message anyone wrote; its deeper parts are not looked at.
constexpr int MaxPartDepth = 32;

// Drops one reference, so a GObjectPtr should only hold an object whose reference its holder owns.
template <class T>
struct GObjectDeleter {
    void operator()(T *object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// The last text part at or below object, or null.
GMimePart *lastTextPart(GMimeObject *object, int depth)
{
    if (depth > MaxPartDepth)
        return nullptr;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        // Counting down from the last child means the first match found is the last text part in
        // document order.
        for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i) {
            if (GMimePart *part = lastTextPart(g_mime_multipart_get_part(multipart, i), depth + 1))
                return part;
        }
        return nullptr;
    }
    if (!GMIME_IS_PART(object))
        return nullptr;  // an attached message
    GMimeContentType *type = g_mime_object_get_content_type(object);
    return type && g_mime_content_type_is_type(type, "text", "*") ? GMIME_PART(object) : nullptr;
}

// The part's content without its transfer encoding.
QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    const GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The memory stream owns this byte array, so the bytes are copied out before the stream is
    // released.
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

QString toUnicode(const QByteArray &bytes, const char *charset)
{
    if (charset) {
        iconv_t converter = g_mime_iconv_open("UTF-8", g_mime_charset_iconv_name(charset));
        // iconv_t(-1) marks a charset that cannot be converted, and the fallback below is then
        // used; a null conversion result falls through to it too.
        if (converter != iconv_t(-1)) {
            const GMimeText text(g_mime_iconv_strndup(converter, bytes.constData(), size_t(bytes.size())));
            g_mime_iconv_close(converter);
            if (text)
                return QString::fromUtf8(text.get());
        }
    }
    const ParserOptions options = makeDecodeOptions();
    const GMimeText text(g_mime_utils_decode_8bit(options.get(), bytes.constData(), size_t(bytes.size())));
    return text ? QString::fromUtf8(text.get()) : QString();
}

QByteArray joinedLines(const QList<QByteArray> &lines)
{
    QByteArray message;
    // Each line gets an LF back, which GMime takes as a line end, so the empty line again
    // separates the header from the body.
    for (const QByteArray &line : lines)
        message += line + '\n';
    return message;
}

} // namespace

QStringList TMessaging::DecodedHeader() const
{
    return mime::DecodedHeader(m_lines);
}

QString TMessaging::TextBody() const
{
    const ParserOptions options = makeDecodeOptions();
    const QByteArray message = joinedLines(m_lines);
    const GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    const GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    const GObjectPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!parsed)
        return {};
    GMimeObject *body = g_mime_message_get_mime_part(parsed.get());
    GMimePart *part = body ? lastTextPart(body, 0) : nullptr;
    if (!part)
        return {};
    // A missing charset parameter gives null, which sends toUnicode straight to the fallback.
    QString text = toUnicode(decodedContent(part), g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset"));
    // Only CR LF pairs become "\n"; bare CRs stay.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

} // namespace mime
