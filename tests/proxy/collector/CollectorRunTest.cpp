// The collector thread: the wait between runs, the stop signal, and the filter files
// around each run.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include "platform/table/Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

using namespace collectortest;

namespace {

constexpr int PromptStopMs = 2000;
constexpr int EventWaitMs = 10000;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = EventWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

const QString Started = QStringLiteral("Info: Started and ready to serve");
const QString Terminated = QStringLiteral("Info: Mail collector terminated due TERM signal");
const QString RunStarts = QStringLiteral("Info: Collecting mail...");
const QString RunEnds = QStringLiteral("Info: Collecting mail complete");

TEST_F(CollectorFixture, StopEndsALongWaitAtOnceWithoutARun)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    addEntry(addUser(QStringLiteral("alice")), server.port());
    auto collector = makeCollector();
    collector->setInterval(30);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return log().contains(Started); }));

    QElapsedTimer stopping;
    stopping.start();
    collector->terminateAndWait();

    EXPECT_LT(stopping.elapsed(), PromptStopMs);
    EXPECT_TRUE(collector->isFinished());
    EXPECT_EQ(log(), (QStringList{Started, Terminated}));
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CollectorFixture, IntervalZeroRunsBackToBackAndStopFinishesTheRun)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    addEntry(addUser(QStringLiteral("alice")), server.port());
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() >= 3; }));

    collector->terminateAndWait();

    const QStringList lines = log();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), Started);
    EXPECT_EQ(lines.last(), Terminated);
    EXPECT_EQ(lines[lines.size() - 2], RunEnds) << "the run going on is finished first";
    EXPECT_GE(lines.count(RunStarts), 3);
    EXPECT_EQ(lines.count(RunStarts), lines.count(RunEnds));
}

TEST_F(CollectorFixture, ANewIntervalAppliesFromTheNextWait)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    addEntry(addUser(QStringLiteral("alice")), server.port());
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() >= 1; }));

    collector->setInterval(30);
    // The run going on (and at most the one just starting) still ends; then the wait holds.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList lines = log();
        return !lines.isEmpty() && lines.last() == RunEnds;
    }));
    QThread::msleep(200);
    const int connections = server.connectionCount();
    QThread::msleep(500);
    EXPECT_EQ(server.connectionCount(), connections);

    QElapsedTimer stopping;
    stopping.start();
    collector->terminateAndWait();
    EXPECT_LT(stopping.elapsed(), PromptStopMs);
}

TEST_F(CollectorFixture, FilterFilesChangedByTheDesktopApplyToTheNextRun)
{
    {
        filter::FilterTables desktop(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
        desktop.open();
        desktop.blackList.append({{QStringLiteral("name"), QStringLiteral("bob@example.net")}});
        desktop.post(desktop.blackList);
    }
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    EXPECT_TRUE(stored(alice).isEmpty());
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_FALSE(server.commands().contains("RETR 1"));
}

TEST_F(CollectorFixture, HitsCountedInARunAreWrittenWhenItEnds)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Lottery);
    server.addMessage(Lottery);
    addEntry(addUser(QStringLiteral("alice")), server.port());

    runOnce();

    table::Table onDisk(QStringLiteral("Expression"), filter::exprFields());
    onDisk.load(QDir(dataDir()).filePath(filter::ExprFile));
    ASSERT_EQ(onDisk.rowCount(), 1);
    EXPECT_EQ(onDisk.integer(0, QStringLiteral("Hits")), 2);
}

} // namespace
