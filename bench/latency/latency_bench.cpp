// What a distant server costs: the desktop client's receive run and postwick's collector over
// the same Dovecot mailbox, directly on loopback and through a relay that delays each
// direction (a round trip of twice --delay-ms), each once with one command at a time and
// once with pipelined commands. Prints the median times and the ratio delayed/direct.

#include "bench/common/DelayRelay.h"
#include "bench/desktop/ReceiveBench.h"
#include "bench/proxy/Arguments.h"
#include "bench/proxy/CollectionRun.h"
#include "bench/proxy/MailCorpus.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/ServerSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

using namespace bench;

const QString Reader = QStringLiteral("reader");
const QString Remote = QStringLiteral("remote");
const QString Password = QStringLiteral("bench pass");
constexpr quint64 CorpusSeed = 11;
constexpr int CollectTimeoutMsecs = 30 * 60 * 1000;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The port a client reaches the server at: Dovecot's own, or a relay's in front of it. The
// relay hides PIPELINING from a client that is to send one command at a time but cannot be
// told so (postwick's collector).
class Link {
public:
    Link(quint16 serverPort, int delayMsecs, bool hidePipelining)
    {
        if (delayMsecs == 0 && !hidePipelining) {
            m_port = serverPort;
            return;
        }
        m_relay.emplace(DelayRelay::Options{serverPort, delayMsecs, hidePipelining ? "PIPELINING" : QByteArray()});
        m_port = m_relay->port();
    }
    quint16 port() const { return m_port; }

private:
    std::optional<DelayRelay> m_relay;
    quint16 m_port = 0;
};

// One collection by postwick from the port; checked: every message stored, none left on the
// server.
double collectOnce(const QString &program, testsupport::DovecotServer &dovecot, quint16 port, int messages)
{
    CollectionRun collection(program, port, Remote, Password);
    collection.start(CollectTimeoutMsecs);
    const double seconds = collection.waitUntilComplete(CollectTimeoutMsecs);
    collection.process().stop();
    const qsizetype stored = QDir(collection.folder()).entryList({QStringLiteral("*.msg")}, QDir::Files).size();
    if (stored != messages || dovecot.messageCount(Remote) != 0)
        fail(QStringLiteral("postwick stored %1 of %2 messages, %3 left on the server")
                 .arg(stored)
                 .arg(messages)
                 .arg(dovecot.messageCount(Remote)));
    return seconds;
}

struct Figures {
    double directSeconds = 0;
    double delayedSeconds = 0;
};

void printFigures(const char *what, const char *mode, const Figures &f, int roundTripMsecs)
{
    std::printf("%-8s %-16s no delay %8.3f s   %3d ms round trip %8.3f s   ratio %6.1f\n", what, mode,
                f.directSeconds, roundTripMsecs, f.delayedSeconds,
                f.directSeconds > 0 ? f.delayedSeconds / f.directSeconds : 0.0);
    std::fflush(stdout);
}

// The median of the rounds of one measurement.
double medianOf(int rounds, const std::function<double()> &once)
{
    QList<double> seconds;
    for (int round = 0; round < rounds; ++round)
        seconds.append(once());
    return median(seconds);
}

int run(const QStringList &arguments)
{
    const int count = countArgument(arguments, QStringLiteral("--messages"), 500);
    const int rounds = countArgument(arguments, QStringLiteral("--rounds"), 3);
    const int delayMsecs = countArgument(arguments, QStringLiteral("--delay-ms"), 25);
    const QString program = stringArgument(arguments, QStringLiteral("--postwick"), QStringLiteral(POSTWICK_BINARY));
    const bool collect = !arguments.contains(QStringLiteral("--receive-only"));

    const QList<QByteArray> messages = mailCorpus(count, CorpusSeed);
    testsupport::DovecotServer dovecot(testsupport::DovecotServer::Options{{{Reader, Password}, {Remote, Password}}});
    for (const QByteArray &message : messages)
        dovecot.addMessage(Reader, message);
    std::printf("%d messages, median of %d rounds, delay %d ms each way\n", count, rounds, delayMsecs);

    for (const bool pipelining : {false, true}) {
        const char *mode = pipelining ? "pipelined" : "one at a time";
        Figures f;
        for (const int delay : {0, delayMsecs}) {
            const Link link(dovecot.pop3Port(), delay, false);
            ReceiveBench receive(testsupport::LoopbackHost, link.port(), Reader, Password);
            const double seconds =
                medianOf(rounds, [&] { return double(receive.runOnce(count, pipelining)) / 1000.0; });
            (delay == 0 ? f.directSeconds : f.delayedSeconds) = seconds;
        }
        printFigures("receive", mode, f, 2 * delayMsecs);
    }
    if (!collect)
        return 0;
    for (const bool pipelining : {false, true}) {
        const char *mode = pipelining ? "pipelined" : "one at a time";
        Figures f;
        for (const int delay : {0, delayMsecs}) {
            const Link link(dovecot.pop3Port(), delay, !pipelining);
            const double seconds = medianOf(rounds, [&] {
                fillRemoteMailbox(dovecot, Remote, Password, messages);
                return collectOnce(program, dovecot, link.port(), count);
            });
            (delay == 0 ? f.directSeconds : f.delayedSeconds) = seconds;
        }
        printFigures("collect", mode, f, 2 * delayMsecs);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments().mid(1));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_latency: %s\n", error.what());
        return 1;
    }
}
