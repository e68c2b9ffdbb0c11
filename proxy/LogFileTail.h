#pragma once

#include "proxy/LogTail.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

// Follows the log files of a data folder (Logs/log.txt and Logs/Index.dat) as the logger
// writes them, across its rotations: once the logger has moved the files aside and begun
// new ones, the rest of the old files is read through the handles still open on them, then
// the new files are followed from their start. Files missing at the start are created
// empty, so that there is something to follow.
class LogFileTail {
public:
    // backlogRecords: as LogTail's.
    LogFileTail(const QString &dataFolder, int backlogRecords);

    QStringList takeNewRecords();

private:
    void openFiles();
    bool rotated() const;

    QString m_logPath;
    QString m_indexPath;
    QFile m_log;
    QFile m_index;
    std::unique_ptr<LogTail> m_tail;
};
