// Collects the same remote mailbox (Dovecot's POP3 server) with postwick's collector, with
// fetchmail delivering every message to a file through an MDA and with mpop delivering
// into a maildir, all on the same disk. Prints the median time of the rounds, messages per
// second and the ratio of postwick to the faster of the other two.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/CollectionRun.h"
#include "bench/proxy/MailCorpus.h"
#include "bench/proxy/MailboxReader.h"
#include "platform/text/TextLines.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/ServerSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>

namespace {

using namespace bench;

// A fixed seed makes every run of the benchmark collect the same corpus.
constexpr quint64 CorpusSeed = 20240903;
// Limits each collecting program run and each wait on postwick.
constexpr int RunTimeoutMsecs = 30 * 60 * 1000;
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
const QString RemoteUser = QStringLiteral("remote");
const QString RemotePassword = QStringLiteral("remote-pass");

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// Fingerprints of the files of a folder whose names match the pattern. Stuffed files (a
// postwick mailbox) lose the extra "." of their lines, as a POP3 client would see them.
QList<size_t> folderFingerprints(const QString &folder, const QString &pattern, bool stuffed)
{
    QList<size_t> prints;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files)) {
        QList<QByteArray> lines = text::lines(readFile(dir.filePath(name)));
        if (stuffed) {
            for (QByteArray &line : lines) {
                // Only one leading dot is removed, which undoes one stuffing: "..x" becomes ".x".
                if (line.startsWith('.'))
                    line.remove(0, 1);
            }
        }
        prints.append(messageFingerprint(lines));
    }
    std::sort(prints.begin(), prints.end());
    return prints;
}

// A configuration file that holds a password: readable by its owner alone.
void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Permissions are narrowed after creation but before the password is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

// Runs a collecting program with its home folder and answers the seconds it took.
double timeProgram(const QString &program, const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and FETCHMAILHOME point at the run's temporary home, so each program's configuration
    // lookups and state files stay inside it.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("FETCHMAILHOME"), home);
    process.setProcessEnvironment(environment);
    // The timer starts before the process does, so the result includes the program's start-up and
    // exit.
    QElapsedTimer run;
    run.start();
    process.start(program, arguments);
    if (!process.waitForFinished(RunTimeoutMsecs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed (%2): %3")
                 .arg(program)
                 .arg(process.exitCode())
                 .arg(QString::fromLocal8Bit(process.readAllStandardError())));
    return double(run.nsecsElapsed()) / 1e9;
}

// One collection's timings and outcome. runSeconds is the collection alone, and programSeconds
// counts from the program's start. stored holds the sorted fingerprints of what was written to
// disk, and leftOnServer is the remote count afterwards.
struct Collected {
    double runSeconds = 0;     // the collection itself
    double programSeconds = 0; // from starting the program
    QList<size_t> stored;
    int leftOnServer = 0;
};

// One run of the collector from its "Collecting mail..." to its "Collecting mail complete".
Collected collectWithPostwick(const QString &program, testsupport::DovecotServer &dovecot)
{
    CollectionRun collection(program, dovecot.pop3Port(), RemoteUser, RemotePassword);
    collection.start(RunTimeoutMsecs);
    // Rate figures use runSeconds, taken from the collector's own start-to-complete span.
    // programSeconds is the time since the process was launched.
    Collected collected{collection.waitUntilComplete(RunTimeoutMsecs), collection.secondsSinceLaunch(), {}, 0};
    // The proxy is stopped before its mailbox folder is read.
    collection.process().stop();
    // postwick stores messages stuffed, so the extra dots are removed before fingerprinting.
    collected.stored = folderFingerprints(collection.folder(), QStringLiteral("*.msg"), true);
    collected.leftOnServer = dovecot.messageCount(RemoteUser);
    return collected;
}

Collected collectWithFetchmail(const QString &fetchmail, testsupport::DovecotServer &dovecot)
{
    // The temporary home, with the delivered files, is removed on return, after its fingerprints
    // are taken.
    QTemporaryDir home;
    const QString delivered = home.filePath(QStringLiteral("delivered"));
    QDir().mkpath(delivered);
    const QString rcPath = home.filePath(QStringLiteral("fetchmailrc"));
    // "no keep" deletes each message from the server and fetchall takes every message. The MDA
    // command line is run by a shell, whose $$ gives each delivery its own file name.
    const QByteArray rc = QStringLiteral("set no syslog\nset no bouncemail\nset invisible\n"
                                         "poll %1 service %2 protocol pop3 auth password timeout 60\n"
                                         "  user \"%3\" password \"%4\" sslproto \"\" no keep fetchall no rewrite\n"
                                         "  mda \"cat > %5/message.$$\"\n")
                              .arg(testsupport::LoopbackHost)
                              .arg(dovecot.pop3Port())
                              .arg(RemoteUser, RemotePassword, delivered)
                              .toUtf8();
    writePrivateFile(rcPath, rc);
    // Run as root, fetchmail's lock file would be /var/run/fetchmail.pid for every run at once.
    const double seconds = timeProgram(fetchmail, {QStringLiteral("-f"), rcPath, QStringLiteral("--nosyslog"),
                                                   QStringLiteral("--pidfile"), home.filePath(QStringLiteral("fetchmail.pid"))},
                                       home.path());
    // The whole program time serves as both fields, since fetchmail has no separate collection
    // span.
    return {seconds, seconds, folderFingerprints(delivered, QStringLiteral("message.*"), false),
            dovecot.messageCount(RemoteUser)};
}

// mpop into a maildir (its new/ folder), plain POP3 with USER and PASS, nothing kept.
Collected collectWithMpop(const QString &mpop, testsupport::DovecotServer &dovecot)
{
    QTemporaryDir home;
    const QString maildir = home.filePath(QStringLiteral("Maildir"));
    // A maildir needs its cur, new and tmp folders to exist before delivery.
    for (const char *sub : {"cur", "new", "tmp"})
        QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub));
    const QString rcPath = home.filePath(QStringLiteral("mpoprc"));
    writePrivateFile(rcPath, QStringLiteral("account bench\nhost %1\nport %2\ntls off\nauth user\n"
                                            "user %3\npassword %4\nkeep off\nreceived_header off\n"
                                            "uidls_file %5/uidls\ndelivery maildir %6\n")
                                 .arg(testsupport::LoopbackHost)
                                 .arg(dovecot.pop3Port())
                                 .arg(RemoteUser, RemotePassword, home.path(), maildir)
                                 .toUtf8());
    const double seconds = timeProgram(mpop, {QStringLiteral("--file=") + rcPath, QStringLiteral("--quiet"),
                                              QStringLiteral("bench")},
                                       home.path());
    // New deliveries land in new/, so only that folder is fingerprinted.
    return {seconds, seconds, folderFingerprints(maildir + QStringLiteral("/new"), QStringLiteral("*"), false),
            dovecot.messageCount(RemoteUser)};
}

// One contender: how it collects, its runs that stored every message as sent and emptied the
// server, and a count of the others.
struct Side {
    const char *name;
    std::function<Collected(testsupport::DovecotServer &)> collect;
    QList<Collected> clean;
    int faultyRuns = 0;

    // The clean round of the median run time.
    Collected median() const
    {
        if (clean.isEmpty())
            return {};
        QList<Collected> sorted = clean;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Collected &a, const Collected &b) { return a.runSeconds < b.runSeconds; });
        // Index size/2 gives the middle of an odd count: 5 runs give index 2. With an even count
        // it gives the upper of the two middle runs. No clean runs give a zeroed Collected.
        return sorted.at(sorted.size() / 2);
    }
};

void record(Side &side, const Collected &collected, const QList<size_t> &expected)
{
    // A run is clean only if its stored fingerprints equal the expected list exactly and the
    // server is empty. A missing, altered or duplicated message each fails.
    if (collected.stored != expected || collected.leftOnServer != 0) {
        ++side.faultyRuns;
        // Counts stored fingerprints present in the expected list. A duplicated message is counted
        // each time, so the count can exceed what was actually delivered once.
        std::printf("  %s: %lld of %lld messages stored as sent, %d left on the server\n", side.name,
                    static_cast<long long>(std::count_if(collected.stored.begin(), collected.stored.end(),
                                                         [&](size_t p) { return expected.contains(p); })),
                    static_cast<long long>(expected.size()), collected.leftOnServer);
        return;
    }
    side.clean.append(collected);
}

int run(const QStringList &arguments)
{
    const QString program = stringArgument(arguments, QStringLiteral("--postwick"), QStringLiteral(POSTWICK_BINARY));
    const QString fetchmail = stringArgument(arguments, QStringLiteral("--fetchmail"),
                                             testsupport::requireProgram(QStringLiteral("fetchmail")));
    const QString mpop = stringArgument(arguments, QStringLiteral("--mpop"),
                                        testsupport::requireProgram(QStringLiteral("mpop")));
    const int count = countArgument(arguments, QStringLiteral("--messages"), 300);
    const int rounds = countArgument(arguments, QStringLiteral("--rounds"), 5);
    const int smallestKb = countArgument(arguments, QStringLiteral("--min-kb"), 2);
    const int largestKb = countArgument(arguments, QStringLiteral("--max-kb"), 60);
    // Checked before the corpus is generated from these bounds.
    if (largestKb < smallestKb)
        fail(QStringLiteral("--max-kb is below --min-kb"));

    // KB bounds become byte bounds: 2 and 60 give 2048 to 61440 bytes.
    const QList<QByteArray> messages = mailCorpus(count, CorpusSeed, smallestKb * 1024, largestKb * 1024);
    const QList<size_t> expected = corpusFingerprints(messages);
    qint64 bytes = 0;
    for (const QByteArray &message : messages)
        bytes += message.size();
    testsupport::DovecotServer dovecot({{{RemoteUser, RemotePassword}}});
    std::printf("Collecting %d messages (%.1f MB, %d to %d KB) from Dovecot's POP3 server; median of %d rounds\n",
                count, bytes / BytesPerMegabyte, smallestKb, largestKb, rounds);
    std::fflush(stdout);

    Side sides[] = {
        {"postwick", [&](testsupport::DovecotServer &d) { return collectWithPostwick(program, d); }, {}, 0},
        {"fetchmail", [&](testsupport::DovecotServer &d) { return collectWithFetchmail(fetchmail, d); }, {}, 0},
        {"mpop", [&](testsupport::DovecotServer &d) { return collectWithMpop(mpop, d); }, {}, 0},
    };
    // Rounds are the outer loop, so each round runs all three programs in turn. The mailbox is
    // refilled before every run because each collector deletes what it takes.
    for (int round = 0; round < rounds; ++round) {
        for (Side &side : sides) {
            fillRemoteMailbox(dovecot, RemoteUser, RemotePassword, messages);
            record(side, side.collect(dovecot), expected);
        }
    }
    int faulty = 0;
    for (const Side &side : sides) {
        const Collected median = side.median();
        const double seconds = median.runSeconds;
        // A side with no clean run has 0 seconds and prints zero rates instead of dividing by
        // zero.
        std::printf("  %-9s %9.1f messages/s %8.1f MB/s  (run %.3f s, program %.3f s)   faulty runs: %d\n", side.name,
                    seconds > 0 ? count / seconds : 0, seconds > 0 ? bytes / BytesPerMegabyte / seconds : 0, seconds,
                    median.programSeconds, side.faultyRuns);
        faulty += side.faultyRuns;
    }
    const double ours = sides[0].median().runSeconds;
    // If either other side had no clean run its time is 0, so bestOther is 0 and the ratio line is
    // skipped.
    const double bestOther = std::min(sides[1].median().runSeconds, sides[2].median().runSeconds);
    if (ours > 0 && bestOther > 0)
        std::printf("  ratio postwick/best other (time of the faster of fetchmail and mpop over postwick's): %.2f\n",
                    bestOther / ours);
    // The exit status is 1 whenever any program had a faulty run, even though all timings are
    // printed.
    return faulty == 0 ? 0 : 1;
}

} // namespace

// Argument handling and error reporting are left to runComparison, which calls run.
int main(int argc, char *argv[])
{
    return bench::runComparison(argc, argv, "bench_proxy_collect", run);
}
