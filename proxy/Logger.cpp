#include "proxy/Logger.h"

#include "platform/os/ThreadId.h"

#include <QDir>
#include <QMutexLocker>

#include <cstdio>
#include <limits>

namespace {

const QString LogsFolderName = QStringLiteral("Logs");
constexpr qint64 MaxIndexedValue = std::numeric_limits<quint32>::max();

bool openForAppending(QFile &file)
{
    // Unbuffered: each record reaches the file with one write, whole, at once.
    return file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

} // namespace

TLogger::TLogger(const QString &dataFolder)
    : m_log(logFilePath(dataFolder))
    , m_index(indexFilePath(dataFolder))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    if (!QDir(dataFolder).mkpath(LogsFolderName))
        return;
    m_writing = openForAppending(m_log) && openForAppending(m_index);
    if (!m_writing) {
        m_log.close();
        m_index.close();
    }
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

bool TLogger::isWriting() const
{
    QMutexLocker locker(&m_lock);
    return m_writing;
}

void TLogger::Log(LogKind kind, LogSource source, const LogArgs &args, const QString &format)
{
    const quint64 threadId = os::currentThreadId();
    QMutexLocker locker(&m_lock);
    const QDateTime now = m_clock();
    for (const QString &line : splitLogLines(format))
        writeRecord(formatLogRecord(now, kind, threadId, source, substituteLogArgs(line, args)));
}

void TLogger::LogText(LogKind kind, LogSource source, const QString &text)
{
    Log(kind, source, {QString()}, text);
}

void TLogger::writeRecord(const QString &record)
{
    QByteArray bytes = record.toUtf8();
    if (m_echo) {
        m_echo->write(bytes + '\n');
        if (auto *file = qobject_cast<QFileDevice *>(m_echo))
            file->flush();
    }
    if (!m_writing)
        return;
    bytes += "\r\n";
    if (bytes.size() > MaxIndexedValue)
        return;
    const qint64 position = m_log.size();
    const qint64 written = m_log.write(bytes);
    // A short write (disk full) is still indexed with what landed, so that readers walking
    // the log by lengths stay in step with the file.
    if (written <= 0)
        return;
    m_index.write(encodeLogIndexEntry({static_cast<quint32>(position),
                                       static_cast<quint32>(written)}));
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
