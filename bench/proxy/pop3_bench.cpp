// Serves the same mail from postwick's POP3 server and from Dovecot's and reads it with the
// same client: one client on one large mailbox, then many clients at once on mailboxes of
// their own. Prints messages per second for both servers and their ratio.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/MailCorpus.h"
#include "bench/proxy/MailboxReader.h"
#include "bench/proxy/PostwickProcess.h"
#include "integration/support/DovecotServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <vector>

namespace {

using namespace bench;

// Fixed seeds make mailCorpus produce the same mail on every run, so each run and each round reads
// identical mailboxes; the shared mailboxes take SharedMailboxesSeed + c, one seed per mailbox.
constexpr quint64 SingleMailboxSeed = 20240901;
constexpr quint64 SharedMailboxesSeed = 20240902;
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
// Every user on both servers gets this one password, both when the accounts are set up and when
// each client logs in.
const QString Password = QStringLiteral("bench-pass");

// Holds one user's generated messages, their fingerprints to check each read against, and their
// total size for the MB figures.
struct Mailbox {
    QString user;
    QList<QByteArray> messages;
    QList<size_t> expected;
    qint64 bytes = 0;
};

// Generates the messages from the seeded corpus, fingerprints them and sums their sizes; for
// example, 20 messages of 10240 bytes give bytes = 204800.
Mailbox makeMailbox(const QString &user, int count, quint64 seed)
{
    Mailbox box{user, mailCorpus(count, seed), {}, 0};
    box.expected = corpusFingerprints(box.messages);
    for (const QByteArray &message : box.messages)
        box.bytes += message.size();
    return box;
}

// Holds the result of one readAtOnce: wall time, the messages of sessions that read correctly, the
// failed session count and the first failure's text.
struct Measured {
    double seconds = 0;
    int messages = 0;
    int failedSessions = 0;
    QString firstError;
};

// One session per mailbox, all started at the same moment; a session fails when it breaks
// off or does not read exactly the mailbox's messages.
Measured readAtOnce(quint16 port, const QList<const Mailbox *> &boxes)
{
    // Every client thread blocks on this latch until count_down, so all sessions begin together
    // and thread creation stays outside the timed span.
    std::latch go(1);
    QList<MailboxRead> reads(boxes.size());
    std::vector<std::unique_ptr<QThread>> clients;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // Captures by reference are valid because every thread is joined before return; each
        // thread writes only its own slot of reads, which is sized up front, so no lock is needed.
        clients.emplace_back(QThread::create([&, i] {
            go.wait();
            reads[i] = readMailbox(port, boxes[i]->user, Password);
        }));
        clients.back()->start();
    }
    // The timer starts just before the latch is released, so the time runs from the release until
    // the last thread has finished.
    QElapsedTimer timer;
    timer.start();
    go.count_down();
    for (auto &client : clients)
        client->wait();
    Measured measured;
    measured.seconds = double(timer.nsecsElapsed()) / 1e9;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // A session counts only with no error and fingerprints equal to expected in count and
        // order; its whole mailbox then adds to messages, and a partial read adds nothing.
        if (reads[i].error.isEmpty() && reads[i].fingerprints == boxes[i]->expected) {
            measured.messages += int(boxes[i]->messages.size());
            continue;
        }
        ++measured.failedSessions;
        // Only the first failure's text is kept; a session that ends without error but with wrong
        // fingerprints is described by its counts, for example "box007: 19 of 20 messages read, or
        // not as stored".
        if (measured.firstError.isEmpty())
            measured.firstError = reads[i].error.isEmpty()
                ? QStringLiteral("%1: %2 of %3 messages read, or not as stored")
                      .arg(boxes[i]->user).arg(reads[i].fingerprints.size()).arg(boxes[i]->messages.size())
                : boxes[i]->user + QStringLiteral(": ") + reads[i].error;
    }
    return measured;
}

// Accumulates results over the rounds: best is the fastest round with no failed session, while
// failedSessions and firstError gather over every timed round, the warm-up excluded.
struct Server {
    Server(const char *serverName, quint16 serverPort) : name(serverName), port(serverPort) {}

    const char *name;
    quint16 port;
    Measured best;
    int failedSessions = 0;
    QString firstError;
};

// Rounds alternate between the servers; the fastest clean round of each counts.
void compare(QList<Server> &servers, const QList<const Mailbox *> &boxes, int rounds)
{
    for (Server &server : servers)
        readAtOnce(server.port, boxes); // warm-up: Dovecot builds its indexes, caches fill
    for (int round = 0; round < rounds; ++round) {
        for (Server &server : servers) {
            const Measured measured = readAtOnce(server.port, boxes);
            server.failedSessions += measured.failedSessions;
            if (server.firstError.isEmpty())
                server.firstError = measured.firstError;
            // A best.seconds of 0 means no clean round yet; a round with any failure never becomes
            // best, so a server without a clean round keeps zero and reports rates of 0.
            if (measured.failedSessions == 0 && (server.best.seconds == 0 || measured.seconds < server.best.seconds))
                server.best = measured;
        }
    }
}

// Prints rates from each server's best round and returns false if any server had a failed session;
// for example, a best of 2.0 s for 1000 messages and 52428800 bytes prints 500.0 messages/s and
// 25.0 MB/s.
bool report(const QList<Server> &servers, qint64 bytes)
{
    bool clean = true;
    for (const Server &server : servers) {
        const double rate = server.best.seconds > 0 ? server.best.messages / server.best.seconds : 0;
        const double megabytes = server.best.seconds > 0 ? bytes / BytesPerMegabyte / server.best.seconds : 0;
        std::printf("  %-9s %9.1f messages/s %8.1f MB/s   failed sessions: %d\n", server.name, rate, megabytes,
                    server.failedSessions);
        if (!server.firstError.isEmpty())
            std::printf("            first failure: %s\n", qPrintable(server.firstError));
        clean = clean && server.failedSessions == 0;
    }
    // Relies on run listing the postwick server first and the other second; the ratio divides the
    // other server's time by postwick's, so 3.0 s against 2.0 s prints 1.50 and values above 1
    // favour postwick.
    const double postwick = servers[0].best.seconds, dovecot = servers[1].best.seconds;
    if (postwick > 0 && dovecot > 0)
        std::printf("  ratio postwick/dovecot: %.2f\n", dovecot / postwick);
    std::fflush(stdout);
    return clean;
}

// Turns every CRLF into LF; only the copies handed to dovecot.addMessage pass through here, while
// postwick's message files keep the generated bytes.
QByteArray withLfLineEnds(QByteArray message)
{
    return message.replace("\r\n", "\n");
}

int run(const QStringList &arguments)
{
    // --messages sizes the single mailbox, --clients sets how many shared mailboxes and concurrent
    // sessions there are, --per-client sets each shared mailbox's size, and --rounds sets the
    // timed rounds.
    const QString program = stringArgument(arguments, QStringLiteral("--postwick"), QStringLiteral(POSTWICK_BINARY));
    const int messages = countArgument(arguments, QStringLiteral("--messages"), 1000);
    const int clients = countArgument(arguments, QStringLiteral("--clients"), 50);
    const int perClient = countArgument(arguments, QStringLiteral("--per-client"), 20);
    const int rounds = countArgument(arguments, QStringLiteral("--rounds"), 3);

    // boxes[0] is the single large mailbox and boxes[1..clients] are box001, box002 and so on; the
    // later phases index boxes in this order.
    QList<Mailbox> boxes{makeMailbox(QStringLiteral("single"), messages, SingleMailboxSeed)};
    for (int c = 1; c <= clients; ++c)
        boxes.append(makeMailbox(QStringLiteral("box%1").arg(c, 3, 10, QLatin1Char('0')), perClient,
                                 SharedMailboxesSeed + c));

    // Every user is registered with both servers before either one starts.
    testsupport::DovecotServer::Options options;
    for (const Mailbox &box : boxes)
        options.users.append({box.user, Password});
    testsupport::DovecotServer dovecot(options);
    PostwickProcess postwick(program);
    for (const Mailbox &box : boxes) {
        const QString folder = postwick.addUser(box.user, Password);
        for (int i = 0; i < box.messages.size(); ++i) {
            PostwickProcess::writeMessageFile(folder, i + 1, box.messages[i]);
            dovecot.addMessage(box.user, withLfLineEnds(box.messages[i]));
        }
    }
    // MaxConnections is clients + 10, so all concurrent sessions fit with room to spare; with 50
    // clients it is 60.
    postwick.start({{QStringLiteral("MultiPOP"), {{QStringLiteral("Interval"), QStringLiteral("10000")}}},
                    {QStringLiteral("POP3"), {{QStringLiteral("MaxConnections"), QString::number(clients + 10)}}}});

    // The two phases use separate Server lists, so best times and failure counts from one phase
    // never carry into the other.
    QList<Server> single{{"postwick", postwick.port()}, {"dovecot", dovecot.pop3Port()}};
    std::printf("One client: LIST, then RETR of each of %d messages (%.1f MB, %d to %d KB); best of %d rounds\n",
                messages, boxes[0].bytes / BytesPerMegabyte, SmallestMessageBytes / 1024, LargestMessageBytes / 1024,
                rounds);
    compare(single, {&boxes[0]}, rounds);
    bool clean = report(single, boxes[0].bytes);

    // Holds pointers into boxes, which stays unchanged from here on, so the pointers remain valid
    // through both compare calls.
    QList<const Mailbox *> shared;
    qint64 sharedBytes = 0;
    for (qsizetype i = 1; i < boxes.size(); ++i) {
        shared.append(&boxes[i]);
        sharedBytes += boxes[i].bytes;
    }
    QList<Server> many{{"postwick", postwick.port()}, {"dovecot", dovecot.pop3Port()}};
    std::printf("%d clients at once, one mailbox of %d messages each (%.1f MB in all); best of %d rounds\n", clients,
                perClient, sharedBytes / BytesPerMegabyte, rounds);
    compare(many, shared, rounds);
    // report runs before the && so the second phase is always printed, and a failure in the first
    // phase still makes the exit code 1.
    clean = report(many, sharedBytes) && clean;
    return clean ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runComparison(argc, argv, "bench_proxy_pop3", run);
}
