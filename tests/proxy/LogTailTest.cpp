/*
 * Tests LogTail, which follows a growing log and its index and returns each newly indexed record
 * as text without its CR LF. A fixture backs both streams with in-memory QBuffers so a test can
 * append any bytes, and appendRecords writes each record and then its index entry holding the
 * record's start offset and length. The tests check four things: records present before the tail
 * was built are skipped; a record comes out only once its entry and all its bytes exist; the walk
 * follows entry lengths, not stored positions; and the tail follows the real files a TLogger
 * writes.
 */
#include "LogTestSupport.h"

#include "proxy/LogTail.h"

#include <QBuffer>

#include <algorithm>

namespace {

// log.txt and Index.dat as growing buffers, so a test can append any number of bytes.
class LogTailBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both buffers are opened read-write because the test appends to the same object the tail
        // reads from.
        m_log.open(QIODevice::ReadWrite);
        m_index.open(QIODevice::ReadWrite);
    }

    static void append(QBuffer &buffer, const QByteArray &bytes)
    {
        // QBuffer writes at its current position, which reading can move, so seeking to size()
        // first makes every write an append.
        buffer.seek(buffer.size());
        buffer.write(bytes);
    }
    void appendLog(const QByteArray &bytes) { append(m_log, bytes); }
    void appendIndex(const QByteArray &bytes) { append(m_index, bytes); }

    // Appends records as the logger would: record, then its entry.
    void appendRecords(const QList<QByteArray> &records)
    {
        for (const QByteArray &record : records) {
            // The offset is taken before the append, so "before one\r\n" (12 bytes) then "before
            // two\r\n" give entries {0,12} and {12,12}.
            const auto position = quint32(m_log.size());
            appendLog(record);
            appendIndex(encodeLogIndexEntry({position, quint32(record.size())}));
        }
    }

    QBuffer m_log;
    QBuffer m_index;
};

TEST_F(LogTailBufferTest, TakesOnlyRecordsAppendedAfterItOpened)
{
    appendRecords({"before one\r\n", "before two\r\n"});
    LogTail tail(&m_log, &m_index);
    // The two records written before construction never come out, because the tail begins at what
    // is already there.
    EXPECT_EQ(tail.takeNewRecords(), QStringList());

    appendRecords({"after one\r\n", "Grüße\r\n"});
    // The multibyte UTF-8 record decodes correctly, and each CR LF is stripped.
    EXPECT_EQ(tail.takeNewRecords(), (QStringList{QStringLiteral("after one"), QStringLiteral("Grüße")}));
    EXPECT_EQ(tail.takeNewRecords(), QStringList());
    appendRecords({"after three\r\n"});
    EXPECT_EQ(tail.takeNewRecords(), QStringList{QStringLiteral("after three")});
}

struct TrickleCase {
    const char *name;
    bool trickleIndex;  // feed Index.dat byte by byte (log.txt complete), else the reverse
};

class LogTailTrickleTest : public LogTailBufferTest, public ::testing::WithParamInterface<TrickleCase> {};

// Fed one byte at a time, the tail never takes a record before its entry and its bytes are
// all there, and takes each exactly once.
TEST_P(LogTailTrickleTest, TakesARecordOnlyWhenWhole)
{
    // The bare "\r\n" record must come out as an empty string rather than be skipped, and the
    // Cyrillic text takes two UTF-8 bytes per letter.
    const QList<QByteArray> records = {"first\r\n", "\r\n", "Привет\r\n"};
    QByteArray log;
    QByteArray index;
    QList<qsizetype> logEnds;
    for (const QByteArray &record : records) {
        // Each entry is encoded before its record is added, so it holds the record's start.
        // logEnds becomes 7, 9 and 23 (12 Cyrillic bytes plus CR LF).
        index += encodeLogIndexEntry({quint32(log.size()), quint32(record.size())});
        log += record;
        logEnds.append(log.size());
    }
    const bool trickleIndex = GetParam().trickleIndex;
    LogTail tail(&m_log, &m_index);
    // One stream is written whole up front and the other is fed byte by byte, so each case starves
    // only one side.
    if (trickleIndex)
        appendLog(log);
    else
        appendIndex(index);
    const QByteArray &trickled = trickleIndex ? index : log;

    QStringList taken;
    for (qsizetype i = 0; i < trickled.size(); ++i) {
        append(trickleIndex ? m_index : m_log, trickled.mid(i, 1));
        taken += tail.takeNewRecords();
        const qsizetype fed = i + 1;
        // With the index trickled, a record is due per complete entry; after 15 bytes that is one.
        // With the log trickled, a record is due once its end is fed; after 8 bytes only "first"
        // (end 7) is due.
        const qsizetype wholeRecords = trickleIndex
            ? fed / LogIndexEntryBytes
            : std::count_if(logEnds.begin(), logEnds.end(), [fed](qsizetype end) { return end <= fed; });
        // ASSERT stops at the first byte where the count is off, so a record taken early, late or
        // twice is reported at that byte.
        ASSERT_EQ(taken.size(), wholeRecords) << "after byte " << i;
    }
    EXPECT_EQ(taken, (QStringList{QStringLiteral("first"), QString(), QStringLiteral("Привет")}));
}

const TrickleCase TrickleCases[] = {
    {"IndexByteByByte", true},
    {"LogByteByByte", false},
};

INSTANTIATE_TEST_SUITE_P(Feeds, LogTailTrickleTest, ::testing::ValuesIn(TrickleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LogTailBufferTest, WalksByLengthsAndIgnoresPositions)
{
    LogTail tail(&m_log, &m_index);
    appendLog("one\r\ntwo\r\n");
    // "one\r\n" is 5 bytes, so "two" starts at 5. The first entry's position is junk and the
    // second says 7, yet both records come out, because the tail advances by lengths alone.
    appendIndex(encodeLogIndexEntry({0xDEADBEEF, 5}) + encodeLogIndexEntry({7, 5}));
    EXPECT_EQ(tail.takeNewRecords(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(LogTailBufferTest, LengthBeyondTheLogWaitsWithoutReading)
{
    LogTail tail(&m_log, &m_index);
    appendLog("short\r\n");
    // A length of 0xFFFFFFFF is far beyond the 7 log bytes, so both calls return nothing and the
    // tail keeps waiting instead of taking a partial record.
    appendIndex(encodeLogIndexEntry({0, 0xFFFFFFFF}));
    EXPECT_EQ(tail.takeNewRecords(), QStringList());
    EXPECT_EQ(tail.takeNewRecords(), QStringList());
}

class LogTailFileTest : public LoggerTestBase {};

TEST_F(LogTailFileTest, FollowsTheFilesTheLoggerWrites)
{
    auto logger = makeLogger();
    // This record is written before the tail opens, so it must not appear in any round.
    logger->LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("written before"));
    QFile logReader(TLogger::logFilePath(folder()));
    QFile indexReader(TLogger::indexFilePath(folder()));
    ASSERT_TRUE(logReader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(indexReader.open(QIODevice::ReadOnly));
    LogTail tail(&logReader, &indexReader);

    for (int round = 0; round < 3; ++round) {
        // The CR LF in the format splits one call into two records, and both are expected from the
        // single take right after the call returns.
        logger->Log(LogKind::Warning, LogSource::Mpop, {qint64(round)}, QStringLiteral("round %d\r\nend of %d"));
        const QStringList records = tail.takeNewRecords();
        ASSERT_EQ(records.size(), 2) << "round " << round;
        EXPECT_TRUE(records.at(0).endsWith(QStringLiteral("[MPOP]   round %1").arg(round)));
        EXPECT_TRUE(records.at(1).endsWith(QStringLiteral("[MPOP]   end of %1").arg(round)));
        // Only the first record's prefix is checked, up to the thread id, which varies.
        // "[Warning]" fills the tag width, so no spaces follow it.
        EXPECT_TRUE(records.at(0).startsWith(QStringLiteral("[Tue, 5 Mar 2024 07:08:09 +0100] [Warning][")));
    }
}

} // namespace
