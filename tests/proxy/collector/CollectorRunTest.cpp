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

// The wait after a run, whatever the interval: never a busy loop, and longer when a run
// moved no mail.
struct PauseCase {
    const char *name;
    int intervalMinutes;
    proxy::TMailCollector::RunResult run;
    qint64 pauseMs;
};

void PrintTo(const PauseCase &c, std::ostream *out)
{
    *out << c.name;
}

const PauseCase pauseCases[] = {
    {"MovedMailWaitsTheShortestPause", 0, {0, 3, false}, 1000},
    {"NoMailMovedWaitsLonger", 0, {0, 0, false}, 15000},
    {"FailedEntriesWithoutMailWaitLongest", 0, {1, 0, false}, 60000},
    {"AFailureBesideMovedMailWaitsTheShortestPause", 0, {1, 5, false}, 1000},
    {"ALongerIntervalRules", 5, {2, 0, false}, 5 * 60000},
};

class CollectorPauseTest : public CollectorFixture, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(CollectorPauseTest, FollowsWhatTheRunDid)
{
    const PauseCase &c = GetParam();
    settings = proxy::CollectorSettings{};
    auto collector = makeCollector();
    collector->setInterval(c.intervalMinutes);
    EXPECT_EQ(collector->pauseAfterMs(c.run), c.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectorPauseTest, ::testing::ValuesIn(pauseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CollectorFixture, IntervalZeroStillPausesBetweenRuns)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    addEntry(addUser(QStringLiteral("alice")), server.port());
    settings.idlePauseMs = 400;
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() >= 1; }));
    QElapsedTimer sinceFirstRun;
    sinceFirstRun.start();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() >= 2; }));

    EXPECT_GE(sinceFirstRun.elapsed(), 350) << "an empty server was asked again at once";
    collector->terminateAndWait();
    EXPECT_LE(server.connectionCount(), 3);
}

TEST_F(CollectorFixture, ANewIntervalAppliesFromTheNextWait)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    addEntry(addUser(QStringLiteral("alice")), server.port());
    settings.idlePauseMs = 100;
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() >= 2; })) << "runs every 0.1 s";

    collector->setInterval(30);
    const int connections = server.connectionCount();
    // The run going on (or the one about to start) still ends; then the wait holds, where
    // the old interval would have run ten times more.
    EXPECT_FALSE(waitUntil([&] { return server.connectionCount() > connections + 1; }, 1000));

    QElapsedTimer stopping;
    stopping.start();
    collector->terminateAndWait();
    EXPECT_LT(stopping.elapsed(), PromptStopMs);
}

// Stopping does not wait for the run: a wait for the server or for the mailbox ends, what
// was done is committed where the connection allows, and the rest stays on the server.
struct StopCase {
    const char *name;
    QList<QByteArray> messages;
    QByteArray stalledCommand;  // answered with silence
    bool mailBoxLocked;         // by a local mail client, for longer than the test
    QByteArray busyCommand;     // received by the server once the run is waiting (its log waits for the window's end)
    QList<QByteArray> commandsAtTheEnd;
    QStringList logAtTheEnd;
};

void PrintTo(const StopCase &c, std::ostream *out)
{
    *out << c.name;
}

const StopCase stopCases[] = {
    {"WhileTheServerStalls", {Ham}, "RETR 1", false, "RETR 1",
     {"TOP 1 0", "LIST 1", "RETR 1"},
     {QStringLiteral("Info: message 1 ok, retrieving body"), QStringLiteral("Warning: stopped while waiting for the server"),
      QStringLiteral("Info: Collecting mail stopped"), Terminated}},
    // Both messages are one window, stored together under one wait for the lock.
    {"WhileTheMailBoxIsLocked", {Ham, Ham2}, {}, true, "RETR 2",
     {"TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "RETR 2", "LIST 2", "QUIT"},
     {QStringLiteral("Info: putting message 2 to <alice> mailbox"),
      QStringLiteral("Error: error message 2 to <alice> mailbox: can't lock mailbox"),
      QStringLiteral("Warning: message 2 stays on server"), QStringLiteral("Info: Collecting mail stopped"),
      Terminated}},
};

class CollectorStopTest : public CollectorFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CollectorStopTest, EndsTheRunPromptly)
{
    const StopCase &c = GetParam();
    FakePop3Server server(RemoteLogin, RemotePassword);
    for (const QByteArray &message : c.messages)
        server.addMessage(message);
    if (!c.stalledCommand.isEmpty())
        server.setFault(c.stalledCommand, Fault::Stall);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    if (c.mailBoxLocked) {
        ASSERT_TRUE(alice.MailBox->Lock(0));
    }
    settings.remoteTimeoutMs = 60000;
    settings.mailBoxLockWaitMs = 60000;
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return server.commands().contains(c.busyCommand); }));

    QElapsedTimer stopping;
    stopping.start();
    collector->terminateAndWait();

    EXPECT_LT(stopping.elapsed(), PromptStopMs);
    EXPECT_EQ(server.messages(), c.messages) << "nothing was deleted";
    EXPECT_EQ(server.commands().mid(server.commands().size() - c.commandsAtTheEnd.size()), c.commandsAtTheEnd);
    EXPECT_EQ(log().mid(log().size() - c.logAtTheEnd.size()), c.logAtTheEnd);
    EXPECT_TRUE(stored(alice).isEmpty()) << "no half-written file is left";
    alice.MailBox->Unlock();
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectorStopTest, ::testing::ValuesIn(stopCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A run holds no lock on the users list while it waits for a server: the window's edits
// go through at once, and the run goes on with what it copied.
TEST_F(CollectorFixture, UsersListIsFreeWhileARunWaitsForAServer)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    server.setFault("RETR 1", Fault::Stall);
    addEntry(addUser(QStringLiteral("alice")), server.port());
    settings.remoteTimeoutMs = 60000;
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return server.commands().contains("RETR 1"); }));

    {
        QElapsedTimer waited;
        waited.start();
        ASSERT_TRUE(users.lock().try_lock_for(std::chrono::milliseconds(1000))) << "the run holds the users list";
        EXPECT_LT(waited.elapsed(), 500);
        users.Remove(0);
        users.lock().unlock();
    }

    collector->terminateAndWait();
    EXPECT_EQ(log().mid(log().size() - 2), (QStringList{QStringLiteral("Info: Collecting mail stopped"), Terminated}));
}

// The filter files are re-read on the collector's thread; the caches must follow at once,
// not when a notice reaches the thread that created the filter.
TEST_F(CollectorFixture, FilterFilesChangedOnDiskApplyOnTheCollectorThread)
{
    {
        filter::FilterTables desktop(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
        desktop.open();
        addKillCategory(desktop, QStringLiteral("Minutes"), QStringLiteral("Contains"), QStringLiteral("3"),
                        QStringLiteral("minutes"));
    }
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    auto collector = makeCollector();
    collector->setInterval(0);
    collector->start();
    ASSERT_TRUE(waitUntil([&] { return log().contains(RunEnds); }));
    collector->terminateAndWait();

    EXPECT_TRUE(stored(alice).isEmpty());
    EXPECT_FALSE(server.commands().contains("RETR 1"));
    EXPECT_TRUE(server.messages().isEmpty());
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
