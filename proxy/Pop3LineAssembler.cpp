/*
 * Cuts fed bytes into lines ending at LF, drops one CR before the LF, and reports each line over
 * the limit as a single Overlong result. feed only appends; next gives at most one result per
 * call, so a caller keeps calling until NeedMore.
 */
#include "proxy/Pop3LineAssembler.h"

namespace proxy {

Pop3LineAssembler::Pop3LineAssembler(int maxLineBytes)
    : m_maxLineBytes(qMax(1, maxLineBytes))
{
}

void Pop3LineAssembler::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

Pop3LineAssembler::Result Pop3LineAssembler::next(QByteArray &line)
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (m_discarding) {
        if (end < 0) {
            m_buffer.clear();
            return Result::NeedMore;
        }
        m_buffer.remove(0, end + 1);
        m_discarding = false;
        return Result::Overlong;
    }
    if (end < 0) {
        // One byte more than the limit may still be the CR of the line end.
        if (m_buffer.size() > qsizetype(m_maxLineBytes) + 1) {
            // With a limit of 512, a buffer of 514 bytes and no LF is longer than any allowed line
            // plus its CR, so it is dropped, and discard mode drops the rest up to the next LF.
            m_buffer.clear();
            m_discarding = true;
        }
        return Result::NeedMore;
    }
    QByteArray whole = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (whole.endsWith('\r'))
        whole.chop(1);
    if (whole.size() > m_maxLineBytes)
        return Result::Overlong;
    line = whole;
    return Result::Line;
}

qsizetype Pop3LineAssembler::discardBuffered()
{
    const qsizetype discarded = m_buffer.size();
    m_buffer.clear();
    m_discarding = false;
    return discarded;
}

} // namespace proxy
