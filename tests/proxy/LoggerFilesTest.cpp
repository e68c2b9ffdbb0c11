/*
 * Tests the files TLogger keeps under the data folder's Logs directory. It checks that both files
 * are created, that index lengths count UTF-8 bytes, and that later runs append. It also checks
 * that a blocked folder layout leaves the logger silent without failing, and that an oversized log
 * is rotated before the first record. expectIndexCoversLog is the shared check that the index and
 * log agree record for record.
 */
#include "LogTestSupport.h"

#include "proxy/LogFileTail.h"

#include <QDir>
#include <QFileInfo>

namespace {

class LoggerFilesTest : public LoggerTestBase {
protected:
    // Every index entry must cut exactly one whole record out of log.txt, the entries
    // following each other without gap or overlap up to the end of the file.
    void expectIndexCoversLog(qint64 expectedRecords) const
    {
        const QByteArray log = readWholeFile(TLogger::logFilePath(folder()));
        const QList<LogIndexEntry> entries = readIndexEntries(TLogger::indexFilePath(folder()));
        // The raw size must be an exact multiple of the entry size, because readIndexEntries drops
        // a trailing partial entry and would otherwise hide one.
        EXPECT_EQ(readWholeFile(TLogger::indexFilePath(folder())).size(), expectedRecords * LogIndexEntryBytes);
        ASSERT_EQ(entries.size(), expectedRecords);
        qint64 position = 0;
        for (const LogIndexEntry &entry : entries) {
            EXPECT_EQ(entry.position, position);
            const QByteArray record = log.mid(entry.position, entry.length);
            EXPECT_TRUE(record.endsWith("\r\n")) << record.toStdString();
            // A single '\n' per record shows no entry spans two lines.
            EXPECT_EQ(record.count('\n'), 1) << record.toStdString();
            position += entry.length;
        }
        // The entries must reach the end of log.txt, leaving no unindexed bytes.
        EXPECT_EQ(position, log.size());
    }
};

TEST_F(LoggerFilesTest, CreatesTheLogsFolderAndBothFiles)
{
    const auto logger = makeLogger();
    EXPECT_TRUE(logger->isWriting());
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Logs/log.txt")));
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Logs/Index.dat")));
    EXPECT_EQ(TLogger::logFilePath(folder()), folder() + QStringLiteral("/Logs/log.txt"));
    EXPECT_EQ(TLogger::indexFilePath(folder()), folder() + QStringLiteral("/Logs/Index.dat"));
}

TEST_F(LoggerFilesTest, IndexLengthsCountUtf8Bytes)
{
    // The texts range from one-byte to four-byte UTF-8 characters and include an empty text, so a
    // length counted in characters or UTF-16 units would cut records short.
    const QStringList texts = {QStringLiteral("plain"), QStringLiteral("Grüße aus Köln"),
                               QStringLiteral("Привет, мир"), QStringLiteral("日本語のメール"),
                               QStringLiteral("smile 😀"), QString()};
    auto logger = makeLogger();
    for (const QString &text : texts)
        logger->Log(LogKind::Info, LogSource::Pop3, {text}, QStringLiteral("<%s>"));
    // The logger is destroyed before the files are read.
    logger.reset();

    expectIndexCoversLog(texts.size());
    const QList<QByteArray> records = recordsByIndex(folder());
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(records.at(i).endsWith(QStringLiteral("<%1>\r\n").arg(texts.at(i)).toUtf8()))
            << records.at(i).toStdString();
}

TEST_F(LoggerFilesTest, LaterRunsAppendToBothFiles)
{
    QDir(folder()).mkpath(QStringLiteral("Logs"));
    QFile earlier(TLogger::logFilePath(folder()));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // "from an earlier run\r\n" is 21 bytes, matching the entry written below.
    earlier.write("from an earlier run\r\n");
    earlier.close();
    QFile earlierIndex(TLogger::indexFilePath(folder()));
    ASSERT_TRUE(earlierIndex.open(QIODevice::WriteOnly));
    earlierIndex.write(encodeLogIndexEntry({0, 21}));
    earlierIndex.close();

    // Each temporary logger is a separate run. The second run's "\n" makes two records, for four
    // lines in all.
    makeLogger()->LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("first run"));
    makeLogger()->Log(LogKind::Info, LogSource::Pop3, {}, QStringLiteral("second run\nline two"));

    const QStringList lines = logLines(folder());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), QStringLiteral("from an earlier run"));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("first run")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("second run")));
    EXPECT_TRUE(lines.at(3).endsWith(QStringLiteral("line two")));
    // The new entries must continue from offset 21 with no gap after the earlier record.
    expectIndexCoversLog(4);
}

struct BlockedCase {
    const char *name;
    QString folderEntry;   // made a plain file in the data folder
    QString logsEntry;     // made a folder inside Logs
};

class SilentLoggerTest : public LoggerTestBase, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(SilentLoggerTest, WritesNothingAndDoesNotFail)
{
    const BlockedCase &c = GetParam();
    QDir dir(folder());
    // An empty file under the given name takes the place of a folder the logger needs.
    if (!c.folderEntry.isEmpty()) {
        QFile file(dir.filePath(c.folderEntry));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    if (!c.logsEntry.isEmpty()) {
        ASSERT_TRUE(dir.mkpath(QStringLiteral("Logs/") + c.logsEntry));
    }
    // In the "data" case the data folder itself is the blocking file; otherwise the temporary
    // folder is used, with Logs or one of its files blocked.
    const QString dataFolder = c.folderEntry == QStringLiteral("data") ? dir.filePath(c.folderEntry) : folder();

    TLogger logger(dataFolder);
    // Log and LogText must still return normally, and the loop below checks that nothing reached
    // either file.
    EXPECT_FALSE(logger.isWriting());
    logger.Log(LogKind::Error, LogSource::Pop3, {QStringLiteral("x"), qint64(1)}, QStringLiteral("%s %d\r\nmore"));
    logger.LogText(LogKind::Info, LogSource::Mpop, QStringLiteral("text"));

    for (const QString &path : {TLogger::logFilePath(dataFolder), TLogger::indexFilePath(dataFolder)}) {
        // Paths that are folders in the blocked cases are skipped; only real files must be empty.
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(QFileInfo(path).size(), 0) << path.toStdString();
        }
    }
}

const BlockedCase BlockedCases[] = {
    {"DataFolderIsAFile", QStringLiteral("data"), QString()},
    {"LogsIsAFile", QStringLiteral("Logs"), QString()},
    {"LogFileIsAFolder", QString(), QStringLiteral("log.txt")},
    {"IndexFileIsAFolder", QString(), QStringLiteral("Index.dat")},
};

INSTANTIATE_TEST_SUITE_P(Blocked, SilentLoggerTest, ::testing::ValuesIn(BlockedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A log.txt far past the size cap, left by a run without rotation (here a sparse file just
// short of 4 GiB, where the index positions would wrap): it is rotated before the first
// record, which begins a fresh log at position 0, and a reader following the files sees it.
TEST_F(LoggerFilesTest, OversizedLogIsRotatedBeforeTheFirstRecord)
{
    // This is 10 bytes short of 2^32, so any record longer than 10 bytes would end past what a
    // 32-bit position can hold.
    constexpr qint64 StartBytes = (qint64(1) << 32) - 10;
    QDir(folder()).mkpath(QStringLiteral("Logs"));
    {
        QFile log(TLogger::logFilePath(folder()));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // If the file system cannot make the file, the test is skipped rather than failed.
        if (!log.resize(StartBytes))
            GTEST_SKIP() << "no room for a sparse 4 GiB file here";
    }
    auto logger = makeLogger();
    // The tail opens after the logger but before any record is written.
    LogFileTail tail(folder(), 0);

    logger->Log(LogKind::Info, LogSource::Pop3, {}, QStringLiteral("across the edge\r\nbeyond it"));

    // The whole oversized file moves to rotated slot 1 with its size unchanged.
    EXPECT_EQ(QFileInfo(TLogger::rotatedLogFilePath(folder(), 1)).size(), StartBytes);
    const QList<LogIndexEntry> entries = readIndexEntries(TLogger::indexFilePath(folder()));
    ASSERT_EQ(entries.size(), 2);
    // The fresh log starts at 0, the entries are contiguous, and the new log.txt holds exactly the
    // two records.
    EXPECT_EQ(entries.at(0).position, 0u);
    EXPECT_EQ(entries.at(1).position, entries.at(0).length);
    EXPECT_EQ(QFileInfo(TLogger::logFilePath(folder())).size(), qint64(entries.at(0).length + entries.at(1).length));

    // The tail still returns both records, even though the log it began with was moved away.
    const QStringList records = tail.takeNewRecords();
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records.at(0).endsWith(QStringLiteral("[POP3]   across the edge")));
    EXPECT_TRUE(records.at(1).endsWith(QStringLiteral("[POP3]   beyond it")));
}

} // namespace
