// A receive run of the desktop client over a Dovecot mailbox on loopback: the time per
// message of login, STAT, LIST, one TOP n 0 per message, decoding and the verdict.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/MailCorpus.h"

#include "bench/desktop/ReceiveBench.h"
#include "integration/support/DovecotServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <limits>

namespace {

const QString User = QStringLiteral("reader");
const QString Password = QStringLiteral("bench pass");
// A fixed seed, so each invocation fills the mailbox with the same messages.
constexpr quint64 CorpusSeed = 11;

int benchmark(const QStringList &arguments)
{
    // Without the options, 1000 messages and 3 rounds.
    const int messages = bench::countArgument(arguments, QStringLiteral("--messages"), 1000);
    const int rounds = bench::countArgument(arguments, QStringLiteral("--rounds"), 3);

    testsupport::DovecotServer server(testsupport::DovecotServer::Options{{{User, Password}}});
    for (const QByteArray &message : bench::mailCorpus(messages, CorpusSeed))
        server.addMessage(User, message);

    // One bench and one data module serve every round, and each round checks that the boxes hold
    // `messages` rows.
    bench::ReceiveBench receive(server.host(), server.pop3Port(), User, Password);
    qint64 fastestMs = std::numeric_limits<qint64>::max();
    for (int round = 1; round <= rounds; ++round) {
        const qint64 elapsedMs = receive.runOnce(messages, true);
        std::printf("round %d: %d messages (%d in the DelBox) in %lld ms\n", round, messages, receive.delBoxRows(),
                    static_cast<long long>(elapsedMs));
        // Only the fastest round goes into the result line.
        fastestMs = std::min(fastestMs, elapsedMs);
    }
    std::printf("receive run, fastest of %d: %.3f ms per message, %.0f messages/s\n", rounds,
                double(fastestMs) / messages, fastestMs > 0 ? messages * 1000.0 / double(fastestMs) : 0.0);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        // mid(1) drops the program name, leaving only the options.
        return benchmark(app.arguments().mid(1));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_receive: %s\n", error.what());
        return 1;
    }
}
