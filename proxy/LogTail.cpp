#include "proxy/LogTail.h"

#include "proxy/LogRecord.h"

#include <QIODevice>

LogTail::LogTail(QIODevice *log, QIODevice *index)
    : m_log(log)
    , m_index(index)
    , m_logPosition(log->size())
    , m_indexPosition(index->size())
{
}

QStringList LogTail::takeNewRecords()
{
    QStringList records;
    QByteArray entryBytes;
    QByteArray recordBytes;
    while (readAt(m_index, m_indexPosition, LogIndexEntryBytes, entryBytes)) {
        const LogIndexEntry entry = decodeLogIndexEntry(entryBytes);
        if (!readAt(m_log, m_logPosition, entry.length, recordBytes))
            break;
        m_indexPosition += LogIndexEntryBytes;
        m_logPosition += entry.length;
        if (recordBytes.endsWith("\r\n"))
            recordBytes.chop(2);
        records.append(QString::fromUtf8(recordBytes));
    }
    return records;
}

// Reads exactly `length` bytes or nothing, so that a half-written entry or record is left
// in place; the length is checked against the file before any memory is set aside for it.
bool LogTail::readAt(QIODevice *device, qint64 position, qint64 length, QByteArray &bytes) const
{
    if (device->size() - position < length || !device->seek(position))
        return false;
    bytes = device->read(length);
    return bytes.size() == length;
}
