/*
 * Tests the server helpers against the real system. A freed port can be bound again, findProgram
 * searches PATH before the sbin folders, and requireProgram's message is checked word for word.
 * waitForGreeting is tested against a small Python server started through ScopedProcess, including
 * a call where keepTrying ends the wait early.
 */
#include "integration/support/ScopedProcess.h"
#include "integration/support/ServerSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>

using namespace testsupport;

namespace {

TEST(FreeLoopbackPortTest, GivesAPortThatCanBeBound)
{
    // Binding the returned port right away must succeed, which shows that freeLoopbackPort
    // released it.
    const quint16 port = freeLoopbackPort();
    EXPECT_GT(port, 0);
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port)) << server.errorString().toStdString();
}

// Restores PATH when the test is done.
class PathOverride {
public:
    explicit PathOverride(const QByteArray &path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", path);
    }
    // The saved PATH is put back in the destructor, so a failed expectation cannot leak the short
    // PATH into later tests.
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

struct ProgramCase {
    const char *name;
    QByteArray path;  // PATH during the look-up
    QString program;
    QString expected;  // the path found; empty when none
};

void PrintTo(const ProgramCase &c, std::ostream *out)
{
    *out << c.name;
}

// The expected paths rely on python3 in /usr/bin and dovecot in /usr/sbin, so these cases hold
// only on a system laid out that way.
const ProgramCase programCases[] = {
    {"InPath", "/usr/bin:/bin", QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")},
    {"SbinOutsidePath", "/usr/bin:/bin", QStringLiteral("dovecot"), QStringLiteral("/usr/sbin/dovecot")},
    {"Missing", "/usr/bin:/bin", QStringLiteral("sorvex-no-such-program"), QString()},
};

class FindProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FindProgramTest, LooksInPathThenSbin)
{
    const PathOverride path(GetParam().path);
    EXPECT_EQ(findProgram(GetParam().program).toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, FindProgramTest, ::testing::ValuesIn(programCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RequireProgramTest, MissingProgramSaysHowToGetIt)
{
    try {
        requireProgram(QStringLiteral("sorvex-no-such-program"));
        FAIL() << "found a program that does not exist";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "sorvex-no-such-program is not installed (looked in PATH and the sbin folders); "
                  "install the packages of scripts/packages.txt, as ./test.sh does");
    }
}

// A one-line server in Python: greets every connection with its argument, after a delay.
const QString greeter = QStringLiteral(
    "import socket, sys, time\n"
    "time.sleep(float(sys.argv[3]))\n"
    "s = socket.socket()\n"
    "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
    "s.listen()\n"
    "while True:\n"
    "    c, _ = s.accept()\n"
    "    c.sendall(sys.argv[2].encode() + b'\\r\\n')\n"
    "    c.close()\n");

struct GreetingCase {
    const char *name;
    QString greeting;
    QString startDelaySecs;
    QByteArrayView prefix;
    bool greets;
};

void PrintTo(const GreetingCase &c, std::ostream *out)
{
    *out << c.name;
}

// In the four cases the server greets at once, greets 0.5 s late but within the 2 s limit, greets
// with "220" where "+OK" is expected, and sleeps 60 s so it never listens in time.
const GreetingCase greetingCases[] = {
    {"GreetsAtOnce", QStringLiteral("+OK ready"), QStringLiteral("0"), "+OK", true},
    {"GreetsAfterAStartUpDelay", QStringLiteral("+OK ready"), QStringLiteral("0.5"), "+OK", true},
    {"WrongGreeting", QStringLiteral("220 smtp ready"), QStringLiteral("0"), "+OK", false},
    {"NeverListens", QStringLiteral("+OK ready"), QStringLiteral("60"), "+OK", false},
};

class WaitForGreetingTest : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(WaitForGreetingTest, WaitsForTheRightFirstLine)
{
    const GreetingCase &c = GetParam();
    const quint16 port = freeLoopbackPort();
    ScopedProcess server;
    // With -c, sys.argv[0] is "-c", so the port, the greeting and the delay become argv[1],
    // argv[2] and argv[3] in the script.
    server.start(requireProgram(QStringLiteral("python3")),
                 {QStringLiteral("-c"), greeter, QString::number(port), c.greeting, c.startDelaySecs});
    // keepTrying always answers true here, so only the greeting and the 2 s limit decide the
    // result; the child's stderr is shown on failure.
    EXPECT_EQ(waitForGreeting(port, c.prefix, 2000, [] { return true; }), c.greets)
        << server.standardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitForGreetingTest, ::testing::ValuesIn(greetingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WaitForGreetingStopTest, GivesUpAsSoonAsToldTo)
{
    QElapsedTimer timer;
    timer.start();
    int probes = 0;
    // keepTrying answers true on calls 1 and 2 and false on call 3, so two probes run against a
    // port with nothing listening. The function returns false after about 100 ms of pauses instead
    // of 20 s.
    EXPECT_FALSE(waitForGreeting(freeLoopbackPort(), "+OK", 20000, [&] { return ++probes < 3; }));
    EXPECT_EQ(probes, 3);
    EXPECT_LT(timer.elapsed(), 5000);
}

} // namespace
