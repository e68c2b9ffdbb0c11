/*
 * Cuts a message into DATA lines by scanning for CR or LF; each line end closes the bytes since
 * start, and a line beginning with "." gets one more put in front.
 */
#include "platform/net/SmtpData.h"

namespace net {

QList<QByteArray> smtpDataLines(QByteArrayView message)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    auto endLine = [&] {
        QByteArray line = message.sliced(start, i - start).toByteArray();
        if (line.startsWith('.'))
            line.prepend('.');
        lines.append(std::move(line));
    };
    while (i < message.size()) {
        const char c = message[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        endLine();
        // CR LF counts as one line end, so "a\r\nb" gives "a", "b"; a lone CR or LF skips one
        // byte, so "a\n\nb" gives "a", "", "b".
        i += (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    // A final line end leaves start at the size, so no empty line follows it.
    if (start < message.size())
        endLine();
    return lines;
}

} // namespace net
