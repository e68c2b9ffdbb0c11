/*
 * Splits a whole in-memory text into lines without their LF or CR LF ends, one template loop
 * serving both the byte and the character overloads.
 */
#include "platform/text/TextLines.h"

namespace text {

namespace {

// One loop for bytes and characters.
template <typename Text, typename Char>
QList<Text> splitLines(const Text &text, Char lf, Char cr)
{
    QList<Text> result;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(lf, start);
        // next is fixed before end drops a CR, so "a\r\nb" gives end 1 and next 3, yielding the
        // line "a" and then "b".
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        else if (end > start && text.at(end - 1) == cr)
            --end;
        result.append(text.mid(start, end - start));
        start = next;
    }
    return result;
}

} // namespace

QList<QByteArray> lines(const QByteArray &text)
{
    return splitLines(text, '\n', '\r');
}

QStringList lines(const QString &text)
{
    return splitLines(text, QChar(u'\n'), QChar(u'\r'));
}

} // namespace text
