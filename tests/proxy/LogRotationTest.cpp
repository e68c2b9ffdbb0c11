#include "LogTestSupport.h"

#include "proxy/LogFileTail.h"
#include "proxy/LogTail.h"

#include <QDir>
#include <QBuffer>
#include <QFileInfo>

namespace {

constexpr qint64 CapBytes = 1024;

class LogRotationTest : public LoggerTestBase {
protected:
    // Records "record <n>" for n in first..last; each about 80 bytes with its tags.
    static void logRecords(TLogger &logger, int first, int last)
    {
        for (int n = first; n <= last; ++n)
            logger.Log(LogKind::Info, LogSource::Mpop, {qint64(n)}, QStringLiteral("record %d"));
    }

    // The numbers of the records of one log file, read through its own index.
    QList<int> numbersIn(int generation) const
    {
        const QByteArray log = readWholeFile(TLogger::rotatedLogFilePath(folder(), generation));
        QList<int> numbers;
        for (const LogIndexEntry &entry : readIndexEntries(TLogger::rotatedIndexFilePath(folder(), generation))) {
            const QByteArray record = log.mid(entry.position, entry.length);
            EXPECT_TRUE(record.endsWith("\r\n")) << "generation " << generation << ": " << record.toStdString();
            numbers.append(record.mid(record.lastIndexOf(' ') + 1).trimmed().toInt());
        }
        return numbers;
    }

    QStringList logFiles() const
    {
        QStringList names = QDir(folder() + QStringLiteral("/Logs")).entryList(QDir::Files);
        names.sort();
        return names;
    }
};

TEST_F(LogRotationTest, RotatesAtTheCapAndKeepsTheLatestFiles)
{
    auto logger = makeLogger();
    logger->setRotation(CapBytes, 2);
    logRecords(*logger, 1, 100);

    EXPECT_EQ(logFiles(), (QStringList{"Index.1.dat", "Index.2.dat", "Index.dat", "log.1.txt", "log.2.txt", "log.txt"}));
    QList<int> kept;
    for (int generation = 2; generation >= 0; --generation) {
        const QString log = TLogger::rotatedLogFilePath(folder(), generation);
        EXPECT_LE(QFileInfo(log).size(), CapBytes) << log.toStdString();
        const QList<int> numbers = numbersIn(generation);
        EXPECT_FALSE(numbers.isEmpty()) << generation;
        kept += numbers;
    }
    // The files hold the latest records, each once, in order, up to the last one written.
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.last(), 100);
    for (qsizetype i = 1; i < kept.size(); ++i)
        EXPECT_EQ(kept.at(i), kept.at(i - 1) + 1) << "at " << i;
}

TEST_F(LogRotationTest, WithoutKeptFilesTheLogStartsAfresh)
{
    auto logger = makeLogger();
    logger->setRotation(CapBytes, 0);
    logRecords(*logger, 1, 40);

    EXPECT_EQ(logFiles(), (QStringList{"Index.dat", "log.txt"}));
    const QList<int> numbers = numbersIn(0);
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.last(), 40);
    EXPECT_LE(QFileInfo(TLogger::logFilePath(folder())).size(), CapBytes);
}

// A run's lines formatted one by one and written with one call, as the collector writes a
// window: where the batch crosses the cap it is split, the first part ends the old file and
// the rest begins the new one, every record once and in order, each file under the cap.
TEST_F(LogRotationTest, BatchWrittenAtOnceIsSplitAtTheCapInOrder)
{
    struct Case {
        const char *name;
        int loggedBefore; // single records already in log.txt
        int batch;        // records in the one Write
    } cases[] = {
        {"EmptyLogBatchOverTheCap", 0, 30},
        {"NearlyFullLogSmallBatch", 12, 3},
        {"BatchOfManyCaps", 5, 60},
    };
    for (const Case &c : cases) {
        for (int generation = 0; generation <= 3; ++generation) {
            QFile::remove(TLogger::rotatedLogFilePath(folder(), generation));
            QFile::remove(TLogger::rotatedIndexFilePath(folder(), generation));
        }
        auto logger = makeLogger();
        logger->setRotation(CapBytes, 3);
        logRecords(*logger, 1, c.loggedBefore);
        QStringList batch;
        for (int n = c.loggedBefore + 1; n <= c.loggedBefore + c.batch; ++n)
            batch += logger->Format(LogKind::Info, LogSource::Mpop, {qint64(n)}, QStringLiteral("record %d"));

        logger->Write(batch);

        QList<int> kept;
        for (int generation = 3; generation >= 0; --generation) {
            EXPECT_LE(QFileInfo(TLogger::rotatedLogFilePath(folder(), generation)).size(), CapBytes) << c.name;
            kept += numbersIn(generation);
        }
        ASSERT_FALSE(kept.isEmpty()) << c.name;
        EXPECT_EQ(kept.last(), c.loggedBefore + c.batch) << c.name;
        EXPECT_TRUE(QFileInfo::exists(TLogger::rotatedLogFilePath(folder(), 1))) << c.name << ": never rotated";
        for (qsizetype i = 1; i < kept.size(); ++i)
            EXPECT_EQ(kept.at(i), kept.at(i - 1) + 1) << c.name << " at " << i;
    }
}

// The log window's reader: every record once, in order, while the logger rotates under it.
TEST_F(LogRotationTest, FileTailFollowsAcrossRotations)
{
    auto logger = makeLogger();
    logger->setRotation(CapBytes, 1);
    logRecords(*logger, 1, 3);
    LogFileTail tail(folder(), 0);

    QList<int> seen;
    for (int first = 4; first < 124; first += 5) {
        logRecords(*logger, first, first + 4);
        for (const QString &record : tail.takeNewRecords())
            seen.append(record.section(QLatin1Char(' '), -1).toInt());
    }
    QList<int> expected;
    for (int n = 4; n <= 123; ++n)
        expected.append(n);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(QFileInfo::exists(TLogger::rotatedLogFilePath(folder(), 1))) << "the log did rotate";
}

TEST_F(LogRotationTest, BacklogStartsWithTheLatestRecords)
{
    auto logger = makeLogger();
    logRecords(*logger, 1, 10);
    const std::vector<std::pair<int, QList<int>>> cases = {
        {0, {}}, {3, {8, 9, 10}}, {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {50, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto &[backlog, expected] : cases) {
        LogFileTail tail(folder(), backlog);
        QList<int> seen;
        for (const QString &record : tail.takeNewRecords())
            seen.append(record.section(QLatin1Char(' '), -1).toInt());
        EXPECT_EQ(seen, expected) << "backlog " << backlog;
        EXPECT_EQ(tail.takeNewRecords(), QStringList()) << "backlog " << backlog;
    }
}

TEST(LogTailBacklogTest, IndexThatDoesNotPointIntoTheLogStartsAtTheEnd)
{
    QBuffer log;
    QBuffer index;
    log.open(QIODevice::ReadWrite);
    index.open(QIODevice::ReadWrite);
    log.write("one\r\n");
    index.write(encodeLogIndexEntry({0xDEADBEEF, 5}));
    LogTail tail(&log, &index, 5);
    EXPECT_EQ(tail.takeNewRecords(), QStringList());
}

} // namespace
