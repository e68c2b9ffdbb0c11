#pragma once

#include "platform/text/TextLines.h"
#include "proxy/LogRecord.h"
#include "proxy/Logger.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

// Tue, 5 Mar 2024 07:08:09 +0100
inline QDateTime fixedLogTime()
{
    return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone(3600));
}

inline QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Index.dat as written: one entry per 8 bytes, a trailing partial entry dropped.
inline QList<LogIndexEntry> readIndexEntries(const QString &path)
{
    const QByteArray bytes = readWholeFile(path);
    QList<LogIndexEntry> entries;
    for (qsizetype at = 0; at + LogIndexEntryBytes <= bytes.size(); at += LogIndexEntryBytes)
        entries.append(decodeLogIndexEntry(bytes.mid(at, LogIndexEntryBytes)));
    return entries;
}

// The records of log.txt cut out by the index entries, CR LF included.
inline QList<QByteArray> recordsByIndex(const QString &dataFolder)
{
    const QByteArray log = readWholeFile(TLogger::logFilePath(dataFolder));
    QList<QByteArray> records;
    for (const LogIndexEntry &entry : readIndexEntries(TLogger::indexFilePath(dataFolder)))
        records.append(log.mid(entry.position, entry.length));
    return records;
}

// log.txt split at CR LF, line ends removed.
inline QStringList logLines(const QString &dataFolder)
{
    return text::lines(QString::fromUtf8(readWholeFile(TLogger::logFilePath(dataFolder))));
}

// A data folder of its own per test, and a logger stamping the fixed time.
class LoggerTestBase : public ::testing::Test {
protected:
    QString folder() const { return m_dir.path(); }

    std::unique_ptr<TLogger> makeLogger() const
    {
        auto logger = std::make_unique<TLogger>(folder());
        logger->setClock(fixedLogTime);
        return logger;
    }

private:
    QTemporaryDir m_dir;
};
