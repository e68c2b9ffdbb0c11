/*
 * Sets up the receive benchmark and times single runs: the constructor builds a data module in a
 * temporary folder with a key file, eight kill categories, one identity and one POP3 account, and
 * runOnce takes a snapshot of that module and runs a receive over it. The listener hands rows and
 * filter hits to the data adapter and collects each failure text. runOnce turns any failure, an
 * outcome other than Completed, or a row count that differs from the expected one into an
 * exception, so a timing is returned only for a full, clean run.
 */
#include "bench/desktop/ReceiveBench.h"

#include "desktop/mail/ReceiveDataAdapter.h"
#include "desktop/mail/ReceiveRun.h"
#include "platform/os/MailClients.h"
#include "platform/secrets/Secrets.h"

#include <QDir>
#include <QElapsedTimer>

#include <stdexcept>

namespace bench {

namespace {

// No mail clients: the check looks at nothing.
class NoMailClients final : public os::MailClientSources {
public:
    // Both lists are empty, so the mail-client check has nothing to find.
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
        // Any status other than "Ok" is a failure; the detail text is kept, not the status.
        if (status != QLatin1String("Ok"))
            failures.append(detail);
    }
    void rowAppended(const desktop::ReceivedRow &row) override { m_data.rowAppended(row); }
    void filterHitsSaved() override { m_data.filterHitsSaved(); }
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
        // One category per word, each with the kill action; the id read back from the appended row
        // ties the word's expression to it.
        const qint64 category = t.category.id(t.category.append(
            {{QStringLiteral("NameCategory"), word}, {QStringLiteral("idAction"), filter::ActionKill}}));
        t.expr.append({{QStringLiteral("idFilter"), category},
                       {QStringLiteral("idRule"), 2}, // Contains word
                       {QStringLiteral("Fields"), QStringLiteral("1,3")},
                       {QStringLiteral("Content"), word},
                       {QStringLiteral("CaseMatch"), false}});
    }
    // Both tables are saved once, after all eight words have been appended.
    t.save(t.category);
    t.save(t.expr);
}

} // namespace

ReceiveBench::ReceiveBench(const QString &host, quint16 port, const QString &user, const QString &password)
{
    // The key file is set before anything is opened and lies in the temporary folder, so it is
    // removed along with the folder.
    secrets::setKeyFile(m_folder.filePath(QStringLiteral("config/secret.key")));
    const QString dataDir = m_folder.filePath(QStringLiteral("data"));
    QDir().mkpath(dataDir);
    // m_folder is declared before m_dm, so it is built first and destroyed last, and the data
    // module never outlives its folder.
    m_dm = std::make_unique<desktop::TDM>(dataDir);
    m_dm->open();
    m_dm->filterTables().open();
    addCategories(*m_dm);
    m_dm->logIn(m_dm->addIdentity(QStringLiteral("bench"), QString()));
    m_dm->postAccount(desktop::TDM::NewRow,
                      {{QStringLiteral("description"), QStringLiteral("Dovecot")},
                       {QStringLiteral("host"), host},
                       {QStringLiteral("port"), port},
                       {QStringLiteral("login"), user},
                       {QStringLiteral("email"), QStringLiteral("reader@example.org")}},
                      password);
}

ReceiveBench::~ReceiveBench() = default;

qint64 ReceiveBench::runOnce(int expectedMessages, bool pipelining)
{
    const NoMailClients noClients;
    CountingListener listener(*m_dm);
    desktop::ReceiveSnapshot snapshot = desktop::takeReceiveSnapshot(*m_dm, nullptr);
    // The caller's choice replaces whatever pipelining setting the snapshot took from the account.
    snapshot.pipelining = pipelining;
    desktop::ReceiveRun run(std::move(snapshot), listener, noClients);
    QElapsedTimer clock;
    // The clock covers only run.run(), not the snapshot or the listener setup.
    clock.start();
    const desktop::ReceiveRun::Outcome outcome = run.run();
    const qint64 elapsedMs = clock.elapsed();
    // Messages can end up in either box; only the sum is checked against the number expected.
    const int rows = int(m_dm->cdsInBox.rowCount() + m_dm->cdsDelBox.rowCount());
    // For example, with 1000 expected and 998 rows the message reads "receive run failed: 998 of
    // 1000 rows; " followed by the failure texts joined with "; ".
    if (outcome != desktop::ReceiveRun::Outcome::Completed || !listener.failures.isEmpty() || rows != expectedMessages)
        throw std::runtime_error(QStringLiteral("receive run failed: %1 of %2 rows; %3")
                                     .arg(rows)
                                     .arg(expectedMessages)
                                     .arg(listener.failures.join(QStringLiteral("; ")))
                                     .toStdString());
    return elapsedMs;
}

} // namespace bench
