#include "platform/net/LineSplitter.h"

namespace net {

namespace {

// Taken bytes are dropped from the front of the buffer only once they outweigh the rest,
// so that many short lines in one read cost linear time.
constexpr qsizetype CompactAfterBytes = 4096;

} // namespace

QString lineTooLongText(qsizetype maxLineBytes)
{
    return QStringLiteral("the server sent a line longer than %1 bytes").arg(maxLineBytes);
}

LineSplitter::LineSplitter(qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes)
{
}

void LineSplitter::feed(QByteArrayView bytes)
{
    if (!m_tooLong)
        m_buffer.append(bytes);
}

// The LF that ends the next line, or -1 when the bytes fed hold none yet (m_scanned then
// covers them all). What was scanned for one kind of line break says nothing of the other.
qsizetype LineSplitter::findLineFeed(LineBreak lineBreak)
{
    if (lineBreak != m_scannedFor) {
        m_scannedFor = lineBreak;
        m_scanned = 0;
    }
    for (qsizetype from = m_start + m_scanned;;) {
        const qsizetype lf = m_buffer.indexOf('\n', from);
        if (lf < 0) {
            m_scanned = m_buffer.size() - m_start;
            return -1;
        }
        if (lineBreak == LineBreak::CrLfOrLf || (lf > m_start && m_buffer.at(lf - 1) == '\r'))
            return lf;
        from = lf + 1;
    }
}

LineSplitter::Status LineSplitter::next(LineEnd lineEnd, QByteArray *line)
{
    if (m_tooLong)
        return Status::LineTooLong;
    const qsizetype lf = findLineFeed(LineBreak::CrLfOrLf);
    if (lf < 0) {
        // Cap + CR + one more byte without LF cannot become a line within the cap.
        if (m_scanned >= m_maxLineBytes + 2)
            return failTooLong();
        return Status::NeedMoreData;
    }
    qsizetype textEnd = lf;
    if (textEnd > m_start && m_buffer.at(textEnd - 1) == '\r')
        --textEnd;
    if (textEnd - m_start > m_maxLineBytes)
        return failTooLong();
    const qsizetype end = lineEnd == LineEnd::Keep ? lf + 1 : textEnd;
    *line = m_buffer.mid(m_start, end - m_start);
    m_start = lf + 1;
    m_scanned = 0;
    dropTakenBytes();
    return Status::Line;
}

LineSplitter::Status LineSplitter::nextPiece(QByteArray *piece, LineBreak lineBreak)
{
    if (m_tooLong)
        return Status::LineTooLong;
    const qsizetype pieceBytes = qMax<qsizetype>(m_maxLineBytes, 2);
    const qsizetype lf = findLineFeed(lineBreak);
    if (lf >= 0) {
        qsizetype textEnd = lf;
        if (textEnd > m_start && m_buffer.at(textEnd - 1) == '\r')
            --textEnd;
        if (textEnd - m_start <= pieceBytes) {
            *piece = take(lf + 1 - m_start);
            return Status::Line;
        }
    } else {
        // As in next(): only this much without LF shows that the line is beyond the cap.
        if (m_scanned < pieceBytes + 2)
            return Status::NeedMoreData;
    }
    const bool endsInCr = m_buffer.at(m_start + pieceBytes - 1) == '\r';
    *piece = take(endsInCr ? pieceBytes - 1 : pieceBytes);
    return Status::Piece;
}

QByteArray LineSplitter::take(qsizetype bytes)
{
    QByteArray taken = m_buffer.mid(m_start, bytes);
    m_start += bytes;
    m_scanned = 0;
    dropTakenBytes();
    return taken;
}

void LineSplitter::reset()
{
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
    m_tooLong = false;
}

LineSplitter::Status LineSplitter::failTooLong()
{
    reset();
    m_tooLong = true;
    return Status::LineTooLong;
}

void LineSplitter::dropTakenBytes()
{
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > CompactAfterBytes && m_start > m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

} // namespace net
