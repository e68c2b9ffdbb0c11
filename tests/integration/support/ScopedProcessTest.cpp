/*
 * Tests ScopedProcess with /bin/sh scripts. It checks that output can be read while the child
 * runs, and that stop() works on a child that ends on SIGTERM, one that traps it and exits 7, and
 * one that ignores it. It also checks that destruction removes the child, that a normal exit code
 * is reported, and that a missing program is named in the exception. Scripts sleep 30 s, so a
 * quick end proves it was caused by the test.
 */
#include "integration/support/ScopedProcess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>

using namespace testsupport;

namespace {

const QString Shell = QStringLiteral("/bin/sh");

bool processExists(qint64 pid)
{
    // kill with signal 0 only checks the pid. Any error other than ESRCH, for example EPERM, still
    // means a process with that pid exists.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Output files fill while the child runs; wait until it has written what we look for.
QByteArray waitForStandardError(const ScopedProcess &process, const QByteArray &text)
{
    // Polls every 20 ms for up to 5 s and then returns whatever is there, so a failing assertion
    // shows the actual output.
    const QDeadlineTimer deadline(5000);
    while (!process.standardError().contains(text) && !deadline.hasExpired())
        QThread::msleep(20);
    return process.standardError();
}

TEST(ScopedProcessTest, ReportsItsOutputWhileRunning)
{
    ScopedProcess process;
    process.start(Shell, {QStringLiteral("-c"), QStringLiteral("echo out; echo 'bind failed' >&2; sleep 30")});
    EXPECT_EQ(waitForStandardError(process, "bind failed"), "bind failed\n");
    EXPECT_EQ(process.standardOutput(), "out\n");
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(process.exitDescription(), QStringLiteral("running"));
}

struct StopCase {
    const char *name;
    QString script;
    int graceMsecs;
    QString exitDescription;
};

void PrintTo(const StopCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each script says "ready" on stderr once its signal handling is set up.
const StopCase stopCases[] = {
    {"EndsOnTerm", QStringLiteral("echo ready >&2; exec sleep 30"), 10000, QStringLiteral("ended by a signal")},
    {"CleansUpOnTerm", QStringLiteral("trap 'exit 7' TERM; echo ready >&2; while true; do sleep 0.05; done"), 10000,
     QStringLiteral("exited with code 7")},
    {"KilledWhenItIgnoresTerm", QStringLiteral("trap '' TERM; echo ready >&2; while true; do sleep 0.05; done"), 300,
     QStringLiteral("ended by a signal")},
};

class ScopedProcessStopTest : public ::testing::TestWithParam<StopCase> {};

// In the three cases, exec lets SIGTERM reach sleep directly, the trap turns SIGTERM into exit
// code 7, and the empty trap ignores SIGTERM until the 300 ms grace ends in a kill.
TEST_P(ScopedProcessStopTest, StopsWellBeforeTheChildWouldEnd)
{
    ScopedProcess process;
    process.start(Shell, {QStringLiteral("-c"), GetParam().script});
    // Waiting for "ready" ensures the trap is in place before SIGTERM is sent; an earlier signal
    // would end the shell by default and give the wrong description.
    ASSERT_EQ(waitForStandardError(process, "ready"), "ready\n");
    const qint64 pid = process.processId();
    QElapsedTimer timer;
    timer.start();
    process.stop(GetParam().graceMsecs);
    // The 5 s bound lies below the 10 s grace, so the first two cases pass only if the child ended
    // on SIGTERM itself.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(processExists(pid));
    EXPECT_EQ(process.exitDescription(), GetParam().exitDescription);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopedProcessStopTest, ::testing::ValuesIn(stopCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ScopedProcessTest, DestructionStopsTheChild)
{
    qint64 pid = 0;
    {
        ScopedProcess process;
        process.start(Shell, {QStringLiteral("-c"), QStringLiteral("sleep 30")});
        pid = process.processId();
        ASSERT_TRUE(processExists(pid));
    }
    // The destructor's stop() also reaps the child, so its pid no longer exists once the block has
    // closed.
    EXPECT_FALSE(processExists(pid));
}

TEST(ScopedProcessTest, ExitCodeOfAChildThatEnded)
{
    ScopedProcess process;
    process.start(Shell, {QStringLiteral("-c"), QStringLiteral("exit 3")});
    const QDeadlineTimer deadline(5000);
    // The loop calls isRunning() because only its zero wait lets QProcess notice that the shell
    // has exited; without it exitDescription() would see no finished state to report.
    while (process.isRunning() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(process.exitDescription(), QStringLiteral("exited with code 3"));
}

TEST(ScopedProcessTest, MissingProgramNamesIt)
{
    ScopedProcess process;
    try {
        process.start(QStringLiteral("/nonexistent/sorvex-server"), {});
        FAIL() << "started a missing program";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("cannot start /nonexistent/sorvex-server"), std::string::npos)
            << error.what();
    }
}

} // namespace
