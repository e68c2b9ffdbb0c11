#include "proxy/MessageExcerpt.h"

#include <algorithm>

namespace proxy {

MessageExcerpt::MessageExcerpt(int bodyLines)
    : m_bodyLinesLeft(std::max(bodyLines, 0))
    , m_wholeMessage(bodyLines == WholeMessage)
{
}

qsizetype MessageExcerpt::take(QByteArrayView piece)
{
    qsizetype taken = 0;
    while (taken < piece.size() && !m_complete) {
        const char c = piece[taken++];
        if (m_lineBytes == 0 && c == '.')
            ++m_stuffedDots;
        ++m_lineBytes;
        if (c == '\n' && m_afterCr)
            endLine();
        m_afterCr = c == '\r';
    }
    m_takenBytes += taken;
    return taken;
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
    return m_lineBytes > 0 ? QByteArrayLiteral("\r\n.\r\n") : QByteArrayLiteral(".\r\n");
}

qint64 MessageExcerpt::unstuffedBytes() const
{
    return m_takenBytes - m_stuffedDots;
}

} // namespace proxy
