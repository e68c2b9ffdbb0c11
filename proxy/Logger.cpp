#include "proxy/Logger.h"

#include "platform/os/OpenDataFile.h"
#include "platform/os/ThreadId.h"

#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

const QString LogsFolderName = QStringLiteral("Logs");
constexpr qint64 MaxIndexedValue = std::numeric_limits<quint32>::max();
constexpr qint64 MinLogBytes = 1024;

// "Logs/log.txt" as "Logs/log.<n>.txt" for n > 0.
QString numbered(const QString &dataFolder, const QString &stem, const QString &suffix, int n)
{
    const QString name = n > 0 ? QStringLiteral("%1.%2.%3").arg(stem).arg(n).arg(suffix)
                               : QStringLiteral("%1.%2").arg(stem, suffix);
    return QDir(dataFolder).filePath(LogsFolderName + QLatin1Char('/') + name);
}

// Never through a symbolic link, which would append the log to any file it points at.
bool openForAppending(QFile &file, const QString &path, QString &reason)
{
    // Unbuffered: each record reaches the file with one write, whole, at once.
    QString error;
    if (os::openDataFile(file, path, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, &error))
        return true;
    reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
    return false;
}

} // namespace

TLogger::TLogger(const QString &dataFolder)
    : m_log(logFilePath(dataFolder))
    , m_index(indexFilePath(dataFolder))
    , m_dataFolder(dataFolder)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    if (QDir(dataFolder).mkpath(LogsFolderName))
        openFiles();
    else
        m_notWritingReason = QStringLiteral("the folder %1 cannot be made")
                                 .arg(QDir::toNativeSeparators(QDir(dataFolder).filePath(LogsFolderName)));
}

void TLogger::openFiles()
{
    m_notWritingReason.clear();
    m_writing = openForAppending(m_log, logFilePath(m_dataFolder), m_notWritingReason)
                && openForAppending(m_index, indexFilePath(m_dataFolder), m_notWritingReason);
    if (!m_writing) {
        m_log.close();
        m_index.close();
    }
}

// Called under the lock. Readers following the old files by their handles read them to
// the end and then turn to the new ones (LogFileTail).
void TLogger::rotate()
{
    m_log.close();
    m_index.close();
    QFile::remove(rotatedLogFilePath(m_dataFolder, m_keptLogs));
    QFile::remove(rotatedIndexFilePath(m_dataFolder, m_keptLogs));
    for (int n = m_keptLogs; n >= 1; --n) {
        QFile::rename(rotatedIndexFilePath(m_dataFolder, n - 1), rotatedIndexFilePath(m_dataFolder, n));
        QFile::rename(rotatedLogFilePath(m_dataFolder, n - 1), rotatedLogFilePath(m_dataFolder, n));
    }
    // With no old log kept, or a rename that failed, the current files are begun afresh.
    QFile::remove(logFilePath(m_dataFolder));
    QFile::remove(indexFilePath(m_dataFolder));
    openFiles();
}

TLogger::~TLogger()
{
    QMutexLocker locker(&m_lock);
    m_log.close();
    m_index.close();
}

QString TLogger::logFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(LogsFolderName + QStringLiteral("/log.txt"));
}

QString TLogger::indexFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(LogsFolderName + QStringLiteral("/Index.dat"));
}

QString TLogger::rotatedLogFilePath(const QString &dataFolder, int n)
{
    return numbered(dataFolder, QStringLiteral("log"), QStringLiteral("txt"), n);
}

QString TLogger::rotatedIndexFilePath(const QString &dataFolder, int n)
{
    return numbered(dataFolder, QStringLiteral("Index"), QStringLiteral("dat"), n);
}

void TLogger::setRotation(qint64 maxLogBytes, int keptLogs)
{
    QMutexLocker locker(&m_lock);
    m_maxLogBytes = std::clamp(maxLogBytes, MinLogBytes, MaxLogBytesLimit);
    m_keptLogs = std::max(keptLogs, 0);
}

bool TLogger::isWriting() const
{
    QMutexLocker locker(&m_lock);
    return m_writing;
}

QString TLogger::notWritingReason() const
{
    QMutexLocker locker(&m_lock);
    return m_notWritingReason;
}

void TLogger::Log(LogKind kind, LogSource source, const LogArgs &args, const QString &format)
{
    Write(Format(kind, source, args, format));
}

void TLogger::LogText(LogKind kind, LogSource source, const QString &text)
{
    Log(kind, source, {QString()}, text);
}

QStringList TLogger::Format(LogKind kind, LogSource source, const LogArgs &args, const QString &format) const
{
    const quint64 threadId = os::currentThreadId();
    QDateTime now;
    {
        QMutexLocker locker(&m_lock);
        now = m_clock();
    }
    QStringList records;
    for (const QString &line : splitLogLines(format))
        records.append(formatLogRecord(now, kind, threadId, source, substituteLogArgs(line, args)));
    return records;
}

void TLogger::Write(const QStringList &records)
{
    QMutexLocker locker(&m_lock);
    writeRecords(records);
}

// Called under the lock. The records go out together, cut only where one would take the
// log past its cap: what came before is written, the log rotated, and the rest follows.
void TLogger::writeRecords(const QStringList &records)
{
    QByteArray pending;
    QByteArray echoed;
    QList<qint64> lengths;
    for (const QString &record : records) {
        QByteArray bytes = record.toUtf8();
        if (m_echo)
            echoed += bytes + '\n';
        if (!m_writing)
            continue;
        bytes += "\r\n";
        if (bytes.size() > MaxIndexedValue)
            continue;
        const qint64 end = m_log.size() + pending.size();
        if (end > 0 && end + bytes.size() > m_maxLogBytes) {
            appendToFiles(pending, lengths);
            pending.clear();
            lengths.clear();
            rotate();
            if (!m_writing)
                continue;
        }
        pending += bytes;
        lengths.append(bytes.size());
    }
    if (m_writing)
        appendToFiles(pending, lengths);
    echo(echoed);
}

// The records on the console (headless), with one write for all of them.
void TLogger::echo(const QByteArray &lines)
{
    if (!m_echo || lines.isEmpty())
        return;
    m_echo->write(lines);
    if (auto *file = qobject_cast<QFileDevice *>(m_echo))
        file->flush();
}

void TLogger::appendToFiles(const QByteArray &records, const QList<qint64> &lengths)
{
    if (records.isEmpty())
        return;
    const qint64 position = m_log.size();
    const qint64 written = m_log.write(records);
    // A short write (disk full) is still indexed with what landed, so that readers walking
    // the log by lengths stay in step with the file.
    QByteArray index;
    qint64 at = 0;
    for (const qint64 length : lengths) {
        if (at >= written)
            break;
        index += encodeLogIndexEntry({static_cast<quint32>(position + at),
                                      static_cast<quint32>(qMin(length, written - at))});
        at += length;
    }
    m_index.write(index);
}

void TLogger::setEchoToStderr(bool echo)
{
    QMutexLocker locker(&m_lock);
    m_echo = nullptr;
    m_stderr.reset();
    if (!echo)
        return;
    m_stderr = std::make_unique<QFile>();
    if (m_stderr->open(stderr, QIODevice::WriteOnly))
        m_echo = m_stderr.get();
}

void TLogger::setEchoDevice(QIODevice *device)
{
    QMutexLocker locker(&m_lock);
    m_stderr.reset();
    m_echo = device;
}

void TLogger::setClock(Clock clock)
{
    QMutexLocker locker(&m_lock);
    m_clock = std::move(clock);
}
