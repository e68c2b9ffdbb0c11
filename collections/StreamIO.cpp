#include "collections/StreamIO.h"

#include <QtEndian>
#include <cstring>

namespace collections {

const char *StreamReader::take(qsizetype count)
{
    if (!m_ok || count < 0 || count > m_bytes.size() - m_position) {
        m_ok = false;
        return nullptr;
    }
    const char *start = m_bytes.data() + m_position;
    m_position += count;
    return start;
}

qint32 StreamReader::readInt32()
{
    const char *bytes = take(4);
    return bytes ? qFromLittleEndian<qint32>(bytes) : 0;
}

quint8 StreamReader::readByte()
{
    const char *bytes = take(1);
    return bytes ? quint8(*bytes) : 0;
}

QString StreamReader::readString()
{
    const qsizetype start = m_position;
    const qint32 length = readInt32();
    const char *bytes = length <= MaxStringBytes ? take(length) : nullptr;
    if (!bytes) {
        // The length alone is no field read.
        m_ok = false;
        m_position = start;
        return {};
    }
    const auto *end = static_cast<const char *>(std::memchr(bytes, 0, size_t(length)));
    return QString::fromUtf8(bytes, end ? end - bytes : length);
}

Block8 StreamReader::readBlock8()
{
    Block8 block{};
    if (const char *bytes = take(qsizetype(block.size())))
        std::memcpy(block.data(), bytes, block.size());
    return block;
}

bool StreamReader::readMarker(QByteArrayView marker)
{
    if (m_ok && m_bytes.sliced(m_position).startsWith(marker))
        return take(marker.size()) != nullptr;
    m_ok = false;
    return false;
}

void StreamWriter::writeInt32(qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    m_bytes.append(bytes, 4);
}

void StreamWriter::writeString(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > MaxStringBytes) {
        qsizetype cut = MaxStringBytes;
        while (cut > 0 && (quint8(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    writeInt32(qint32(utf8.size()));
    m_bytes.append(utf8);
}

} // namespace collections
