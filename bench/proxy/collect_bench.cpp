// Collects the same remote mailbox (Dovecot's POP3 server) once with postwick's collector
// and once with fetchmail delivering every message to a file through an MDA. Prints
// messages per second for both and their ratio.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/MailCorpus.h"
#include "bench/proxy/MailboxReader.h"
#include "platform/text/TextLines.h"
#include "bench/proxy/PostwickProcess.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/ServerSupport.h"
#include "platform/net/Pop3Client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

using namespace bench;

constexpr quint64 CorpusSeed = 20240903;
constexpr int RunTimeoutMsecs = 30 * 60 * 1000;
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
const QString RemoteUser = QStringLiteral("remote");
const QString RemotePassword = QStringLiteral("remote-pass");
const QString LocalMailbox = QStringLiteral("collected");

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
                if (line.startsWith('.'))
                    line.remove(0, 1);
            }
        }
        prints.append(messageFingerprint(lines));
    }
    std::sort(prints.begin(), prints.end());
    return prints;
}

struct Collected {
    double runSeconds = 0;     // the collection itself
    double programSeconds = 0; // from starting the program
    QList<size_t> stored;
    int leftOnServer = 0;
};

// Fills the remote mailbox and lets Dovecot take it in (it moves new mail and builds its
// index at the first login), so that both collectors meet the same server state.
void fillRemote(testsupport::DovecotServer &dovecot, const QList<QByteArray> &messages)
{
    for (QByteArray message : messages)
        dovecot.addMessage(RemoteUser, message.replace("\r\n", "\n"));
    net::Pop3Client client;
    client.connectToServer(testsupport::LoopbackHost, dovecot.pop3Port());
    client.login(RemoteUser, RemotePassword);
    if (client.stat().count != messages.size())
        fail(QStringLiteral("Dovecot does not list the %1 messages delivered").arg(messages.size()));
    client.quit();
}

// One run of the collector from its "Collecting mail..." to its "Collecting mail complete".
Collected collectWithPostwick(const QString &program, testsupport::DovecotServer &dovecot)
{
    PostwickProcess postwick(program);
    const QString folder = postwick.addUser(LocalMailbox, QStringLiteral("local-pass"));
    postwick.addEntry(LocalMailbox, testsupport::LoopbackHost, dovecot.pop3Port(), RemoteUser, RemotePassword);
    LogFollower log(postwick.logPath());
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    postwick.launch({{QStringLiteral("MultiPOP"), {{QStringLiteral("Interval"), QStringLiteral("0")}}}});
    if (!log.waitFor("Collecting mail...", RunTimeoutMsecs))
        fail(QStringLiteral("postwick started no collection"));
    QElapsedTimer run;
    run.start();
    if (!log.waitFor("Collecting mail complete", RunTimeoutMsecs))
        fail(QStringLiteral("postwick did not complete its collection"));
    Collected collected{double(run.nsecsElapsed()) / 1e9, double(sinceLaunch.nsecsElapsed()) / 1e9, {}, 0};
    postwick.stop();
    collected.stored = folderFingerprints(folder, QStringLiteral("*.msg"), true);
    collected.leftOnServer = dovecot.messageCount(RemoteUser);
    return collected;
}

Collected collectWithFetchmail(const QString &fetchmail, testsupport::DovecotServer &dovecot)
{
    QTemporaryDir home;
    const QString delivered = home.filePath(QStringLiteral("delivered"));
    QDir().mkpath(delivered);
    const QString rcPath = home.filePath(QStringLiteral("fetchmailrc"));
    const QByteArray rc = QStringLiteral("set no syslog\nset no bouncemail\nset invisible\n"
                                         "poll %1 service %2 protocol pop3 auth password timeout 60\n"
                                         "  user \"%3\" password \"%4\" sslproto \"\" no keep fetchall no rewrite\n"
                                         "  mda \"cat > %5/message.$$\"\n")
                              .arg(testsupport::LoopbackHost)
                              .arg(dovecot.pop3Port())
                              .arg(RemoteUser, RemotePassword, delivered)
                              .toUtf8();
    QFile rcFile(rcPath);
    if (!rcFile.open(QIODevice::WriteOnly) || rcFile.write(rc) != rc.size())
        fail(QStringLiteral("cannot write %1").arg(rcPath));
    rcFile.close();
    rcFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("FETCHMAILHOME"), home.path());
    process.setProcessEnvironment(environment);
    QElapsedTimer run;
    run.start();
    // Run as root, fetchmail's lock file would be /var/run/fetchmail.pid for every run at once.
    process.start(fetchmail, {QStringLiteral("-f"), rcPath, QStringLiteral("--nosyslog"),
                              QStringLiteral("--pidfile"), home.filePath(QStringLiteral("fetchmail.pid"))});
    if (!process.waitForFinished(RunTimeoutMsecs) || process.exitCode() != 0)
        fail(QStringLiteral("fetchmail failed (%1): %2")
                 .arg(process.exitCode())
                 .arg(QString::fromLocal8Bit(process.readAllStandardError())));
    const double seconds = double(run.nsecsElapsed()) / 1e9;
    return {seconds, seconds, folderFingerprints(delivered, QStringLiteral("message.*"), false),
            dovecot.messageCount(RemoteUser)};
}

struct Side {
    explicit Side(const char *sideName) : name(sideName) {}

    const char *name;
    Collected best;
    int faultyRuns = 0;
};

void record(Side &side, const Collected &collected, const QList<size_t> &expected)
{
    if (collected.stored != expected || collected.leftOnServer != 0) {
        ++side.faultyRuns;
        std::printf("  %s: %lld of %lld messages stored as sent, %d left on the server\n", side.name,
                    static_cast<long long>(std::count_if(collected.stored.begin(), collected.stored.end(),
                                                         [&](size_t p) { return expected.contains(p); })),
                    static_cast<long long>(expected.size()), collected.leftOnServer);
        return;
    }
    if (side.best.runSeconds == 0 || collected.runSeconds < side.best.runSeconds)
        side.best = collected;
}

int run(const QStringList &arguments)
{
    const QString program = stringArgument(arguments, QStringLiteral("--postwick"), QStringLiteral(POSTWICK_BINARY));
    const QString fetchmail = stringArgument(arguments, QStringLiteral("--fetchmail"),
                                             testsupport::requireProgram(QStringLiteral("fetchmail")));
    const int count = countArgument(arguments, QStringLiteral("--messages"), 1000);
    const int rounds = countArgument(arguments, QStringLiteral("--rounds"), 3);

    const QList<QByteArray> messages = mailCorpus(count, CorpusSeed);
    const QList<size_t> expected = corpusFingerprints(messages);
    qint64 bytes = 0;
    for (const QByteArray &message : messages)
        bytes += message.size();
    testsupport::DovecotServer dovecot({{{RemoteUser, RemotePassword}}});
    std::printf("Collecting %d messages (%.1f MB, %d to %d KB) from Dovecot's POP3 server; best of %d rounds\n",
                count, bytes / BytesPerMegabyte, SmallestMessageBytes / 1024, LargestMessageBytes / 1024, rounds);
    std::fflush(stdout);

    Side postwick("postwick"), fetchmailSide("fetchmail");
    for (int round = 0; round < rounds; ++round) {
        fillRemote(dovecot, messages);
        record(postwick, collectWithPostwick(program, dovecot), expected);
        fillRemote(dovecot, messages);
        record(fetchmailSide, collectWithFetchmail(fetchmail, dovecot), expected);
    }
    for (const Side *side : {&postwick, &fetchmailSide}) {
        const double seconds = side->best.runSeconds;
        std::printf("  %-9s %9.1f messages/s %8.1f MB/s  (run %.2f s, program %.2f s)   faulty runs: %d\n",
                    side->name, seconds > 0 ? count / seconds : 0, seconds > 0 ? bytes / BytesPerMegabyte / seconds : 0,
                    seconds, side->best.programSeconds, side->faultyRuns);
    }
    if (postwick.best.runSeconds > 0 && fetchmailSide.best.runSeconds > 0)
        std::printf("  ratio postwick/fetchmail: %.2f\n", fetchmailSide.best.runSeconds / postwick.best.runSeconds);
    return postwick.faultyRuns == 0 && fetchmailSide.faultyRuns == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_proxy_collect: %s\n", e.what());
        return 2;
    }
}
