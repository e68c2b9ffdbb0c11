#include "proxy/LogTail.h"

#include "proxy/LogRecord.h"

#include <QIODevice>

LogTail::LogTail(QIODevice *log, QIODevice *index, int backlogRecords)
    : m_log(log)
    , m_index(index)
    , m_logPosition(log->size())
    , m_indexPosition(index->size())
{
    if (backlogRecords > 0)
        startBacklog(backlogRecords);
}

// Starts at the entry `records` before the last whole one, in the log where that entry says
// its record begins, when that lies within the log.
void LogTail::startBacklog(int records)
{
    const qint64 entries = m_index->size() / LogIndexEntryBytes;
    const qint64 first = qMax<qint64>(0, entries - records);
    QByteArray entryBytes;
    if (first == entries || !readAt(m_index, first * LogIndexEntryBytes, LogIndexEntryBytes, entryBytes))
        return;
    const LogIndexEntry entry = decodeLogIndexEntry(entryBytes);
    if (entry.position > m_log->size())
        return;
    m_indexPosition = first * LogIndexEntryBytes;
    m_logPosition = entry.position;
}

void LogTail::restartAt(QIODevice *log, QIODevice *index)
{
    m_log = log;
    m_index = index;
    m_logPosition = 0;
    m_indexPosition = 0;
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
