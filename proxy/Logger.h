#pragma once

#include "proxy/LogRecord.h"

#include <QFile>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// The proxy's log: every thread writes its progress lines through one instance into
// Logs/log.txt of the data folder, and an 8-byte entry per line into Logs/Index.dat so
// that a reader can follow the log like a tail (see LogTail).
//
// Both files are appended to across runs. A record that would take log.txt past the size
// cap rotates the log first: log.txt and Index.dat become log.1.txt and Index.1.dat, older
// ones move up by one (log.2.txt, ...), the oldest beyond the kept count is deleted, and
// fresh files are begun. A folder or file that cannot be opened leaves a logger that
// writes no files; write errors are ignored. Logging never throws: a broken log must not
// take the proxy down.
//
// Locking: one mutex is held for a whole call, so the records of one call, and their index
// entries, are contiguous and in the same order in both files. The records of a call are
// written to log.txt with one unbuffered write before their index entries, so a reader that
// sees a whole index entry finds the whole record already in log.txt.
//
// Index positions are 32 bits; the size cap keeps log.txt below 4 GiB, so they point at
// their records. A record longer than 4 GiB is not written.
class TLogger {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 DefaultMaxLogBytes = 10 * 1024 * 1024;
    static constexpr int DefaultKeptLogs = 3;
    // The largest cap: index positions are 32 bits.
    static constexpr qint64 MaxLogBytesLimit = 0xFFFFFFFFLL;

    explicit TLogger(const QString &dataFolder);
    ~TLogger();
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    static QString logFilePath(const QString &dataFolder);
    static QString indexFilePath(const QString &dataFolder);
    // The n-th older file after rotation (n from 1; 0 is the current one).
    static QString rotatedLogFilePath(const QString &dataFolder, int n);
    static QString rotatedIndexFilePath(const QString &dataFolder, int n);

    // The size log.txt may reach before it is rotated (held to 1 KiB..MaxLogBytesLimit),
    // and how many rotated logs are kept (0: none).
    void setRotation(qint64 maxLogBytes, int keptLogs);

    // Whether both files are open; false means the files are left alone.
    bool isWriting() const;
    // Why they are not: the file and the reason (a symbolic link is never followed); empty
    // while they are open.
    QString notWritingReason() const;

    void Log(LogKind kind, LogSource source, const LogArgs &args, const QString &format);
    // The text is a format with one empty text argument: its first "%s" of each line goes.
    void LogText(LogKind kind, LogSource source, const QString &text);

    // For a thread that logs a run of steps at once: Format builds the records Log would
    // write now (time and thread of this call), and Write writes records built so, in order,
    // with one write to each file (split only where the log is rotated).
    QStringList Format(LogKind kind, LogSource source, const LogArgs &args, const QString &format) const;
    void Write(const QStringList &records);

    // Also writes every record, ended by LF, to stderr (the headless proxy's console) or to
    // a device of the caller's; the device must outlive the logger or be unset first.
    void setEchoToStderr(bool echo);
    void setEchoDevice(QIODevice *device);
    // The time stamped on the records; the local time unless replaced.
    void setClock(Clock clock);

private:
    void writeRecords(const QStringList &records);
    void echo(const QByteArray &lines);
    void appendToFiles(const QByteArray &records, const QList<qint64> &lengths);
    void openFiles();
    void rotate();

    mutable QMutex m_lock;
    QFile m_log;
    QFile m_index;
    bool m_writing = false;
    QString m_notWritingReason;
    QString m_dataFolder;
    qint64 m_maxLogBytes = DefaultMaxLogBytes;
    int m_keptLogs = DefaultKeptLogs;
    Clock m_clock;
    std::unique_ptr<QFile> m_stderr;
    QIODevice *m_echo = nullptr;
};
