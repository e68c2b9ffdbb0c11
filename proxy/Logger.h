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
// Both files are appended to across runs and never truncated. A folder or file that cannot
// be opened leaves a logger that writes no files; write errors are ignored. Logging never
// throws: a broken log must not take the proxy down.
//
// Locking: one mutex is held for a whole call, so the records of one call, and their index
// entries, are contiguous and in the same order in both files. Each record is written to
// log.txt with one unbuffered write before its index entry, so a reader that sees a whole
// index entry finds the whole record already in log.txt.
//
// Index positions are 32 bits; past 4 GiB of log.txt they are stored modulo 2^32. Readers
// walk the log by the lengths, which stay correct, so tailing keeps working; only the
// positions stop pointing at their records. A record longer than 4 GiB is not written.
class TLogger {
public:
    using Clock = std::function<QDateTime()>;

    explicit TLogger(const QString &dataFolder);
    ~TLogger();
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    static QString logFilePath(const QString &dataFolder);
    static QString indexFilePath(const QString &dataFolder);

    // Whether both files are open; false means the files are left alone.
    bool isWriting() const;

    void Log(LogKind kind, LogSource source, const LogArgs &args, const QString &format);
    // The text is a format with one empty text argument: its first "%s" of each line goes.
    void LogText(LogKind kind, LogSource source, const QString &text);

    // Also writes every record, ended by LF, to stderr (the headless proxy's console) or to
    // a device of the caller's; the device must outlive the logger or be unset first.
    void setEchoToStderr(bool echo);
    void setEchoDevice(QIODevice *device);
    // The time stamped on the records; the local time unless replaced.
    void setClock(Clock clock);

private:
    void writeRecord(const QString &record);

    mutable QMutex m_lock;
    QFile m_log;
    QFile m_index;
    bool m_writing = false;
    Clock m_clock;
    std::unique_ptr<QFile> m_stderr;
    QIODevice *m_echo = nullptr;
};
