// A receive run on its worker thread: the reports reach the owning thread in order while that
// thread keeps handling its events, and Stop ends a run that waits for a silent server.
#include "ReceiveTestSupport.h"

#include "ScriptedServer.h"
#include "desktop/mail/BackgroundRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using desktop::ReceiveRun;

class BackgroundRunTest : public receivetest::ReceiveFixture {
protected:
    // Handles the owning thread's events until `done` holds or the deadline passes.
    static bool processEventsUntil(const std::function<bool()> &done, int deadlineMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < deadlineMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    int argc = 1;
    char name[8] = "test";
    char *argv[1] = {name};
    QCoreApplication app{argc, argv};
};

TEST_F(BackgroundRunTest, ReportsComeOnTheOwningThreadAndStopEndsAWaitForASilentServer)
{
    nettest::ScriptedServer silent(receivetest::loggedIn("ann") + QList<QByteArray>{"C: STAT", "STALL"});
    addAccount(QStringLiteral("Work"), QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("ann"),
               QStringLiteral("pw"));
    receivetest::RecordingListener recorded;
    QThread *const owner = QThread::currentThread();
    bool allOnOwner = true;
    recorded.onReport = [&](const QString &) { allOnOwner = allOnOwner && QThread::currentThread() == owner; };

    desktop::OwnerThreadQueue queue;
    desktop::QueuedReceiveListener queued(queue, recorded);
    desktop::ReceiveSnapshot snapshot = desktop::takeReceiveSnapshot(*dm, nullptr);
    snapshot.timeoutMs = 60000;
    std::optional<ReceiveRun::Outcome> outcome;
    desktop::BackgroundRun<ReceiveRun> background(
        std::make_unique<ReceiveRun>(std::move(snapshot), queued, mailClients), queue,
        [&outcome](ReceiveRun::Outcome o) { outcome = o; });
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);

    background.start();
    ASSERT_TRUE(processEventsUntil([&] { return recorded.reports.contains("+ Status Information"); }))
        << recorded.reports.join('\n').toStdString();
    // The run now waits for the server; this thread goes on with its own events meanwhile.
    const int ticksBefore = ticks;
    ASSERT_TRUE(processEventsUntil([&] { return ticks >= ticksBefore + 5; }));
    EXPECT_FALSE(outcome.has_value());

    QElapsedTimer stopped;
    stopped.start();
    background.requestStop();
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_LT(stopped.elapsed(), 5000);
    EXPECT_EQ(*outcome, ReceiveRun::Outcome::Completed);
    EXPECT_TRUE(allOnOwner);
    EXPECT_EQ(recorded.from("+ Status Information"),
              (QStringList{"+ Status Information", "= Status Information Error", "+ Done", "ended"}));
    EXPECT_EQ(silent.finish(), QStringList());
}

// A run that reports faster than the owning thread takes the reports, for as long as it
// runs: every report arrives, in order, and the owning thread's timers still fire meanwhile
// (an item view lays out and a window paints from timers).
TEST_F(BackgroundRunTest, AFloodOfReportsArrivesWholeAndInOrderWhileTimersFire)
{
    constexpr int Backlog = 5000;    // reports the run is ahead at most
    constexpr int WantedTicks = 5;   // seen during the flood: enough
    constexpr int FloodLimitMs = 5000;
    desktop::OwnerThreadQueue queue;
    QList<int> received;
    std::atomic<int> taken{0};
    std::atomic<int> ticksDuringFlood{0};
    std::atomic<bool> flooding{true};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (flooding)
            ++ticksDuringFlood;
    });
    tick.start(1);
    int posted = 0;
    std::thread poster([&] {
        QElapsedTimer clock;
        clock.start();
        while (ticksDuringFlood < WantedTicks && clock.elapsed() < FloodLimitMs) {
            if (posted - taken >= Backlog) {
                std::this_thread::yield();
                continue;
            }
            queue.post([&received, &taken, i = posted] {
                // some work per report, as a row appended to a table is
                if (!QString::number(i).repeated(64).isEmpty())
                    received.append(i);
                ++taken;
            });
            ++posted;
        }
        flooding = false;
    });
    const bool all = processEventsUntil([&] { return !flooding && received.size() == posted; }, 20000);
    poster.join();
    ASSERT_TRUE(all) << received.size() << " of " << posted;
    EXPECT_GE(ticksDuringFlood, WantedTicks) << "the timer fired while the reports were coming in";
    bool inOrder = true;
    for (int i = 0; i < received.size(); ++i)
        inOrder = inOrder && received[i] == i;
    EXPECT_TRUE(inOrder);
}

} // namespace
