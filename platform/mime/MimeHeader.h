#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Header decoding for fetched messages. The raw lines are bytes as the server sent them.
namespace mime {

// One entry per raw line, in which every RFC 2047 encoded word (B and Q forms, opened by
// "=?", any character set) is replaced by its decoded text. Bytes outside encoded words
// are read as UTF-8, and as Windows-1252 where they are not valid UTF-8.
//
// A field is decoded as a whole, as RFC 2047 reads it: the white space between adjacent
// encoded words is dropped, also where a fold stands between them, and a character split
// over two words is joined. So a header line folded between encoded words is unfolded into
// the entry of the line before it (its blanks kept, dropped by the decoding); every other
// folded line stays an entry of its own. Lines after the first empty line (a body) are
// decoded one by one.
QStringList DecodedHeader(const QList<QByteArray> &rawLines);

// Decodes one header text (a whole unfolded field, say) the same way.
QString decodeText(const QByteArray &raw);

// The raw lines of a message's header: the lines before the first empty line, without
// their line ends. Accepts CR LF and bare LF.
QList<QByteArray> headerLines(const QByteArray &message);

// The value of the first field named `name` (ignoring case) in the given header lines:
// the text after the colon with its folded continuation lines joined (each line break and
// the white space after it become one blank), trimmed. Empty when the field is absent.
QString headerValue(const QStringList &lines, const QString &name);

// The date-time of a Date field's value (RFC 5322, with the obsolete forms mailers still
// send: two-digit years, zone names, a missing weekday); invalid when it holds none. The
// result keeps the value's offset from UTC.
QDateTime headerDate(const QString &value);

} // namespace mime
