#include "proxy/MessageExcerpt.h"

#include <algorithm>

namespace proxy {

MessageExcerpt::MessageExcerpt(int bodyLines)
    : m_bodyLinesLeft(std::max(bodyLines, 0))
    , m_wholeMessage(bodyLines == WholeMessage)
{
}

qsizetype MessageExcerpt::take(QByteArrayView piece, QByteArray *reply)
{
    qsizetype taken = 0;
    qsizetype copied = 0; // of the piece, into reply
    const auto copyUpTo = [&](qsizetype end) {
        if (reply)
            reply->append(piece.sliced(copied, end - copied));
        copied = end;
    };
    while (taken < piece.size() && !m_complete) {
        const char c = piece[taken];
        if (m_heldDot) {
            // The stuffing dot of a line that goes on with a lone LF: to a client that splits
            // at every LF the dot would be a line of its own.
            reply->append(c == '\n' ? QByteArrayView("..") : QByteArrayView("."));
            m_heldDot = false;
        }
        if (m_lineBytes == 0 && c == '.') {
            ++m_stuffedDots;
            if (reply) {
                // What follows decides how it is sent, and may come with the next piece.
                copyUpTo(taken);
                copied = taken + 1;
                m_heldDot = true;
            }
        } else if (c == '.' && reply && dotBeginsLfLine()) {
            copyUpTo(taken);
            reply->append('.');
        }
        ++taken;
        ++m_lineBytes;
        if (c == '\n') {
            m_afterLoneLf = !m_afterCr;
            m_bytesSinceLf = 0;
        } else {
            m_bytesSinceLf = std::min(m_bytesSinceLf + 1, 2);
        }
        if (c == '\n' && m_afterCr)
            endLine();
        m_afterCr = c == '\r';
    }
    copyUpTo(taken);
    m_takenBytes += taken;
    return taken;
}

// Right after a lone LF, or after a CR that follows an LF of any kind (or begins the file).
// A dot at the start of a CR LF line is the file's own stuffing and needs none.
bool MessageExcerpt::dotBeginsLfLine() const
{
    return (m_bytesSinceLf == 0 && m_afterLoneLf) || (m_bytesSinceLf == 1 && m_afterCr);
}

void MessageExcerpt::endLine()
{
    const bool emptyLine = m_lineBytes == 2;
    m_lineBytes = 0;
    if (m_wholeMessage)
        return;
    if (m_inBody)
        --m_bodyLinesLeft;
    else
        m_inBody = emptyLine;
    m_complete = m_inBody && m_bodyLinesLeft == 0;
}

QByteArray MessageExcerpt::ending() const
{
    const QByteArray heldDot = m_heldDot ? QByteArrayLiteral(".") : QByteArray();
    return heldDot + (m_lineBytes > 0 ? QByteArrayLiteral("\r\n.\r\n") : QByteArrayLiteral(".\r\n"));
}

qint64 MessageExcerpt::unstuffedBytes() const
{
    return m_takenBytes - m_stuffedDots;
}

} // namespace proxy
