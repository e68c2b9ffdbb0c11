// A receive run of the desktop client over a Dovecot mailbox on loopback: the time per
// message of login, STAT, LIST, one TOP n 0 per message, decoding and the verdict.

#include "bench/proxy/Arguments.h"
#include "bench/proxy/MailCorpus.h"

#include "desktop/mail/DataModule.h"
#include "desktop/mail/ReceiveDataAdapter.h"
#include "desktop/mail/ReceiveRun.h"
#include "integration/support/DovecotServer.h"
#include "platform/os/MailClients.h"
#include "platform/secrets/Secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

const QString User = QStringLiteral("reader");
const QString Password = QStringLiteral("bench pass");
constexpr quint64 CorpusSeed = 11;

// No mail clients: the check looks at nothing.
class NoMailClients final : public os::MailClientSources {
public:
    QStringList applicationFolders() const override { return {}; }
    QStringList runningPrograms() const override { return {}; }
};

// Takes the reports as the program does (rows into the boxes, hits into the filter tables)
// and notes the failed steps.
class CountingListener final : public desktop::ReceiveListener {
public:
    explicit CountingListener(desktop::TDM &dm) : m_data(dm) {}

    void mailClientRunning(const QString &, const QString &text) override { failures.append(text); }
    void boxesEmptied() override { m_data.boxesEmptied(); }
    void entryStatus(int, const QString &status, const QString &detail) override
    {
        if (status != QLatin1String("Ok"))
            failures.append(detail);
    }
    void rowAppended(const desktop::ReceivedRow &row) override { m_data.rowAppended(row); }
    void filterHit(qint64 categoryId, qint64 exprId) override { m_data.filterHit(categoryId, exprId); }
    void runFailed(const QString &reason) override { failures.append(reason); }

    QStringList failures;

private:
    desktop::ReceiveDataAdapter m_data;
};

// A few categories over From and Subject, as a user keeps them.
void addCategories(desktop::TDM &dm)
{
    filter::FilterTables &t = dm.filterTables();
    const QStringList words{"viagra", "casino", "lottery", "winner", "unsubscribe", "bitcoin", "loan", "pharmacy"};
    for (const QString &word : words) {
        const qint64 category = t.category.id(t.category.append(
            {{QStringLiteral("NameCategory"), word}, {QStringLiteral("idAction"), filter::ActionKill}}));
        t.expr.append({{QStringLiteral("idFilter"), category},
                       {QStringLiteral("idRule"), 2}, // Contains word
                       {QStringLiteral("Fields"), QStringLiteral("1,3")},
                       {QStringLiteral("Content"), word},
                       {QStringLiteral("CaseMatch"), false}});
    }
    t.save(t.category);
    t.save(t.expr);
}

int benchmark(const QStringList &arguments)
{
    const int messages = bench::countArgument(arguments, QStringLiteral("--messages"), 1000);
    const int rounds = bench::countArgument(arguments, QStringLiteral("--rounds"), 3);

    testsupport::DovecotServer server(testsupport::DovecotServer::Options{{{User, Password}}});
    for (const QByteArray &message : bench::mailCorpus(messages, CorpusSeed))
        server.addMessage(User, message);

    QTemporaryDir folder;
    secrets::setKeyFile(folder.filePath(QStringLiteral("config/secret.key")));
    const QString dataDir = folder.filePath(QStringLiteral("data"));
    QDir().mkpath(dataDir);
    desktop::TDM dm(dataDir);
    dm.open();
    dm.filterTables().open();
    addCategories(dm);
    dm.setCurrentIdentity(dm.addIdentity(QStringLiteral("bench"), QString()));
    dm.postAccount(desktop::TDM::NewRow,
                   {{QStringLiteral("description"), QStringLiteral("Dovecot")},
                    {QStringLiteral("host"), server.host()},
                    {QStringLiteral("port"), server.pop3Port()},
                    {QStringLiteral("login"), User},
                    {QStringLiteral("email"), QStringLiteral("reader@example.org")}},
                   Password);

    const NoMailClients noClients;
    qint64 fastestMs = std::numeric_limits<qint64>::max();
    for (int round = 1; round <= rounds; ++round) {
        CountingListener listener(dm);
        desktop::ReceiveRun run(desktop::takeReceiveSnapshot(dm, nullptr), listener, noClients);
        QElapsedTimer clock;
        clock.start();
        const desktop::ReceiveRun::Outcome outcome = run.run();
        const qint64 elapsedMs = clock.elapsed();
        const int rows = dm.cdsInBox.rowCount() + dm.cdsDelBox.rowCount();
        if (outcome != desktop::ReceiveRun::Outcome::Completed || !listener.failures.isEmpty() || rows != messages) {
            std::fprintf(stderr, "round %d failed: %d of %d rows; %s\n", round, rows, messages,
                         qPrintable(listener.failures.join(QStringLiteral("; "))));
            return 1;
        }
        std::printf("round %d: %d messages (%d in the DelBox) in %lld ms\n", round, messages,
                    int(dm.cdsDelBox.rowCount()), static_cast<long long>(elapsedMs));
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
        return benchmark(app.arguments().mid(1));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_receive: %s\n", error.what());
        return 1;
    }
}
