#include "proxy/LogFileTail.h"

#include "platform/os/FileIdentity.h"
#include "platform/os/OpenDataFile.h"
#include "proxy/Logger.h"

#include <QFileInfo>

namespace {

// As data files, never through a symbolic link.
void openForReading(QFile &file, const QString &path)
{
    file.close();
    if (!QFileInfo::exists(path) && os::openDataFile(file, path, QIODevice::WriteOnly | QIODevice::Append))
        file.close();
    os::openDataFile(file, path, QIODevice::ReadOnly);
}

} // namespace

LogFileTail::LogFileTail(const QString &dataFolder, int backlogRecords)
    : m_logPath(TLogger::logFilePath(dataFolder)), m_indexPath(TLogger::indexFilePath(dataFolder))
{
    openFiles();
    m_tail = std::make_unique<LogTail>(&m_log, &m_index, backlogRecords);
}

void LogFileTail::openFiles()
{
    openForReading(m_log, m_logPath);
    openForReading(m_index, m_indexPath);
}

// Both new files must be there: between its renames and its new files the logger leaves a
// moment without them, and the old ones may still be read meanwhile.
bool LogFileTail::rotated() const
{
    if (!QFileInfo::exists(m_logPath) || !QFileInfo::exists(m_indexPath))
        return false;
    return !os::isFileAt(m_log, m_logPath) || !os::isFileAt(m_index, m_indexPath);
}

QStringList LogFileTail::takeNewRecords()
{
    QStringList records = m_tail->takeNewRecords();
    if (!rotated())
        return records;
    records += m_tail->takeNewRecords();
    openFiles();
    m_tail->restartAt(&m_log, &m_index);
    records += m_tail->takeNewRecords();
    return records;
}
