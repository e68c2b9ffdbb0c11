#include "apps/sorvex-filter/LineReader.h"

namespace filtertool {

LineReader::LineReader(QIODevice &device, qint64 maxLineBytes) : m_device(device), m_maxLineBytes(maxLineBytes) {}

bool LineReader::next(QByteArray &line)
{
    if (m_device.atEnd())
        return false;
    // readLine(n) stops after n - 1 bytes, leaving room for the line feed of a line that
    // is exactly at the bound.
    line = m_device.readLine(m_maxLineBytes + 2);
    if (line.endsWith('\n'))
        line.chop(1);
    else if (line.size() > m_maxLineBytes)
        skipRestOfLine();
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > m_maxLineBytes)
        line.truncate(m_maxLineBytes);
    return true;
}

void LineReader::skipRestOfLine()
{
    constexpr qint64 ChunkBytes = 64 * 1024;
    while (!m_device.atEnd()) {
        const QByteArray chunk = m_device.readLine(ChunkBytes);
        if (chunk.isEmpty() || chunk.endsWith('\n'))
            return;
    }
}

} // namespace filtertool
