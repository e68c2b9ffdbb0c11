/*
 * Runs ThreadCount threads that each make CallsPerThread three-line Log calls through one TLogger
 * while the main thread tails the files, then checks that log.txt, the tailed records and the
 * index agree. expectWholeContiguousCalls parses each line and requires each call's three lines to
 * be adjacent and in order, each worker's calls in increasing order, and one stable, distinct
 * thread id per worker. The index is then walked to confirm its entries run back to back from
 * offset 0 to the end of log.txt, each cutting one record that ends in CR LF.
 */
#include "LogTestSupport.h"

#include "proxy/LogTail.h"

#include <QRegularExpression>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int ThreadCount = 8;
constexpr int CallsPerThread = 500;
constexpr int LinesPerCall = 3;

struct ParsedRecord {
    quint64 threadId = 0;
    int worker = -1;
    int call = -1;
    int line = -1;
};

// Checks the records of all calls: whole, each call's lines together and in order, each
// worker's calls in order, one thread id per worker.
void expectWholeContiguousCalls(const QStringList &records)
{
    // The backreference \2 makes both worker numbers in a line match, so a line mixing two calls'
    // arguments fails. Being static, the pattern is compiled once.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\[Tue, 5 Mar 2024 07:08:09 \+0100\] \[Info\]   \[(\d+)\] \[POP3\]   )"
        R"(worker (\d+) call (\d+) line (\d+) of worker \2$)"));
    // 8 × 500 × 3 gives 12000 records expected.
    ASSERT_EQ(records.size(), ThreadCount * CallsPerThread * LinesPerCall);
    std::vector<int> nextCall(ThreadCount, 0);
    std::map<int, quint64> threadOfWorker;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(records.at(i));
        ASSERT_TRUE(match.hasMatch()) << i << ": " << records.at(i).toStdString();
        const ParsedRecord r{match.captured(1).toULongLong(), match.captured(2).toInt(),
                             match.captured(3).toInt(), match.captured(4).toInt()};
        // Each call writes three lines, so record i must be line i % 3 + 1; a foreign line between
        // a call's lines shifts this.
        ASSERT_EQ(r.line, int(i % LinesPerCall) + 1) << "record " << i << " breaks a call apart";
        ASSERT_TRUE(r.worker >= 0 && r.worker < ThreadCount);
        if (r.line == 1)
            ASSERT_EQ(r.call, nextCall[r.worker]++) << "worker " << r.worker;
        else
            ASSERT_EQ(r.call, nextCall[r.worker] - 1) << "record " << i;
        // emplace keeps the first id seen for each worker, so a later record with another id fails
        // the check below.
        const auto [known, inserted] = threadOfWorker.emplace(r.worker, r.threadId);
        ASSERT_EQ(known->second, r.threadId) << "worker " << r.worker << " changed thread id";
    }
    std::map<quint64, int> workerOfThread;
    // Inverting the map merges workers that share an id, so fewer than ThreadCount keys means a
    // shared id.
    for (const auto &[worker, threadId] : threadOfWorker)
        workerOfThread.emplace(threadId, worker);
    EXPECT_EQ(workerOfThread.size(), std::size_t(ThreadCount)) << "two workers share a thread id";
}

class LoggerConcurrencyTest : public LoggerTestBase {};

TEST_F(LoggerConcurrencyTest, CallsFromManyThreadsStayWholeAndInStep)
{
    auto logger = makeLogger();
    QFile logReader(TLogger::logFilePath(folder()));
    QFile indexReader(TLogger::indexFilePath(folder()));
    ASSERT_TRUE(logReader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(indexReader.open(QIODevice::ReadOnly));
    LogTail tail(&logReader, &indexReader);

    std::atomic<int> running = ThreadCount;
    std::vector<std::thread> workers;
    for (int w = 0; w < ThreadCount; ++w) {
        // w is captured by value because it changes each loop; logger and running are shared by
        // reference.
        workers.emplace_back([&, w] {
            // Each format mixes a CR LF, a lone CR and a lone LF break, and the trailing LF adds
            // no fourth record, as the record count requires.
            for (int call = 0; call < CallsPerThread; ++call)
                logger->Log(LogKind::Info, LogSource::Pop3, {QString::number(w), qint64(call), QString::number(w)},
                            QStringLiteral("worker %s call %d line 1 of worker %s\r\n"
                                           "worker %s call %d line 2 of worker %s\r"
                                           "worker %s call %d line 3 of worker %s\n"));
            // The main loop keeps tailing until every worker has finished its calls.
            --running;
        });
    }
    // Tailing while the workers write: every record taken must already be whole.
    QStringList tailed;
    // The tail polls while the workers write, so it meets files that are only partly written.
    while (running > 0)
        tailed += tail.takeNewRecords();
    for (std::thread &worker : workers)
        worker.join();
    // A final take collects whatever was written between the last poll and the joins.
    tailed += tail.takeNewRecords();
    // The logger is destroyed before the files are read back.
    logger.reset();

    const QStringList lines = logLines(folder());
    expectWholeContiguousCalls(lines);
    // Tailed records must equal the file's lines in order, so none was skipped, split or taken
    // twice.
    EXPECT_EQ(tailed, lines);

    QStringList indexed;
    qint64 position = 0;
    const QList<LogIndexEntry> entries = readIndexEntries(TLogger::indexFilePath(folder()));
    const QList<QByteArray> records = recordsByIndex(folder());
    ASSERT_EQ(entries.size(), records.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Each entry must begin exactly where the previous one ended.
        ASSERT_EQ(entries.at(i).position, position) << "index entry " << i;
        ASSERT_TRUE(records.at(i).endsWith("\r\n"));
        position += entries.at(i).length;
        // chopped(2) removes the CR LF checked above.
        indexed.append(QString::fromUtf8(records.at(i).chopped(2)));
    }
    EXPECT_EQ(position, readWholeFile(TLogger::logFilePath(folder())).size());
    EXPECT_EQ(indexed, lines);
}

} // namespace
