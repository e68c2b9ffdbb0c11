#pragma once

#include <QStringList>
#include <QtGlobal>

class QIODevice;

// Follows log.txt and Index.dat from their ends, like a tail: each call returns the records
// appended since the last one. Reads only, takes no lock and never blocks. An index entry is
// taken only once all of its 8 bytes and all the record bytes it announces are in the files;
// until then it is left for a later call. The records are read one after the other by
// their lengths; an entry's position is used only to find where the backlog begins.
//
// The devices are the caller's, open for reading and seekable (files the logger is writing,
// or buffers in tests); they must outlive the tail or be replaced by restartAt.
class LogTail {
public:
    // backlogRecords: the first call also returns up to this many of the latest records
    // written before the tail opened (none when the index does not point into the log).
    LogTail(QIODevice *log, QIODevice *index, int backlogRecords = 0);

    // The records' texts, UTF-8 decoded, without their CR LF.
    QStringList takeNewRecords();
    // Follows other devices from their start: the logger began new files.
    void restartAt(QIODevice *log, QIODevice *index);

private:
    bool readAt(QIODevice *device, qint64 position, qint64 length, QByteArray &bytes) const;
    void startBacklog(int records);

    QIODevice *m_log;
    QIODevice *m_index;
    qint64 m_logPosition;
    qint64 m_indexPosition;
};
