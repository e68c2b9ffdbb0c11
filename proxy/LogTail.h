#pragma once

#include <QStringList>
#include <QtGlobal>

class QIODevice;

// Follows log.txt and Index.dat from their ends, like a tail: each call returns the records
// appended since the last one. Reads only, takes no lock and never blocks. An index entry is
// taken only once all of its 8 bytes and all the record bytes it announces are in the files;
// until then it is left for a later call. The entry's position is not used: the records are
// read one after the other by their lengths, so positions wrapped past 4 GiB do no harm.
//
// The devices are the caller's, open for reading and seekable (files the logger is writing,
// or buffers in tests); they must outlive the tail.
class LogTail {
public:
    LogTail(QIODevice *log, QIODevice *index);

    // The records' texts, UTF-8 decoded, without their CR LF.
    QStringList takeNewRecords();

private:
    bool readAt(QIODevice *device, qint64 position, qint64 length, QByteArray &bytes) const;

    QIODevice *m_log;
    QIODevice *m_index;
    qint64 m_logPosition;
    qint64 m_indexPosition;
};
