/*
 * Implements "run": logs an identity in, receives its accounts' mail into the InBox and DelBox,
 * and with --process follows with the process run over the DelBox. The listeners sit between the
 * runs and the output. Data reports go through the data adapters into the data module, while log
 * entries, a refusal and a failure are collected and printed as tab-separated lines after the run.
 * The order of steps decides what still happens after a problem: a refused or failed receive run
 * stops before processing, while failed accounts are reported only at the very end.
 */
#include "apps/sorvex/Commands.h"
#include "apps/sorvex/DataSession.h"
#include "desktop/complaints/ErrorTemplate.h"
#include "desktop/mail/ProcessDataAdapter.h"
#include "desktop/mail/ProcessRun.h"
#include "desktop/mail/ReceiveDataAdapter.h"
#include "desktop/mail/ReceiveRun.h"
#include "desktop/mail/SmtpOutgoingMail.h"
#include "platform/os/MailClients.h"

#include <stdexcept>

namespace sorvexapp {

namespace {

const QString IdentityOption = QStringLiteral("identity");
const QString ProcessOption = QStringLiteral("process");

// One log entry as the run left it.
struct LogLine {
    QString text;
    QString status;
    QString detail;
};

// The log of a run, its refusal and its failure, kept for printing.
template <class Listener>
class PrintedLog : public Listener {
public:
    // Keeps only the text. Whether the run was refused is decided by the caller from the run's
    // outcome.
    void mailClientRunning(const QString &, const QString &text) override { refusal = text; }
    void logCleared() override { log.clear(); }
    void logEntry(int, const QString &text) override { log.append({text, {}, {}}); }
    void entryStatus(int entry, const QString &status, const QString &detail) override
    {
        // The entry number indexes log, so it must be an entry already appended since the last
        // logCleared.
        log[entry].status = status;
        log[entry].detail = detail;
    }
    void runFailed(const QString &reason) override { failure = reason; }

    // A refused or failed run ends the command (after what was printed).
    void throwIfRefusedOrFailed(bool refused, bool failed) const
    {
        // A refusal is checked first, so it wins when both flags are set.
        if (refused)
            throw std::runtime_error(refusal.toStdString());
        if (failed)
            throw std::runtime_error(QStringLiteral("the run ended early: %1").arg(failure).toStdString());
    }

    QList<LogLine> log;
    QString refusal;
    QString failure;
};

// Takes the receive run's reports on the command line: the data ones go into the data
// module (as the windows will take them), the log is kept for printing.
class ReceiveLineListener final : public PrintedLog<desktop::ReceiveListener> {
public:
    explicit ReceiveLineListener(desktop::TDM &dm) : m_data(dm) {}

    void boxesEmptied() override { m_data.boxesEmptied(); }
    // Each description report counts one account; the total becomes the "of N" in the failure
    // message.
    void accountDescription(const QString &) override { ++accounts; }
    void accountFailed(qint64, const QString &description, const QString &) override { failedAccounts.append(description); }
    void rowAppended(const desktop::ReceivedRow &row) override { m_data.rowAppended(row); }
    void filterHitsSaved() override { m_data.filterHitsSaved(); }

    // An account that could not be read fails the command, after everything else was done.
    void throwIfAccountsFailed() const
    {
        if (failedAccounts.isEmpty())
            return;
        // Example: two failed accounts out of three give "2 of 3 accounts failed: A, B", with
        // descriptions in the order they were reported.
        throw std::runtime_error(QStringLiteral("%1 of %2 accounts failed: %3")
                                     .arg(failedAccounts.size())
                                     .arg(accounts)
                                     .arg(failedAccounts.join(QStringLiteral(", ")))
                                     .toStdString());
    }

    int accounts = 0;
    QStringList failedAccounts;

private:
    desktop::ReceiveDataAdapter m_data;
};

// The process run's reports likewise.
class ProcessLineListener final : public PrintedLog<desktop::ProcessListener> {
public:
    explicit ProcessLineListener(desktop::TDM &dm) : m_data(dm) {}

    void rowDeleted(qint64 rowId) override { m_data.rowDeleted(rowId); }

private:
    desktop::ProcessDataAdapter m_data;
};

// A column of tab-separated output: tabs and line breaks inside a value become blanks.
QString column(QString value)
{
    // Each tab or line break becomes a blank, so every printed record stays on one line and keeps
    // its column count.
    for (QChar &c : value)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return value;
}

void printLog(QTextStream &out, const QList<LogLine> &log)
{
    for (const LogLine &line : log) {
        out << column(line.text) << '\t' << line.status;
        // The detail column is written only when it is non-empty, so a step without detail has two
        // columns.
        if (!line.detail.isEmpty())
            out << '\t' << column(line.detail);
        out << '\n';
    }
}

void printBox(QTextStream &out, desktop::TDM &dm, const table::Table &box, const QString &boxName, bool withReason)
{
    const table::Table &accounts = dm.cdsAccounts;
    // Rows are printed in id order. A row whose idaccount matches no account row gets an empty
    // description.
    for (int row : box.orderedRows(QStringList{QStringLiteral("id")})) {
        const int account = accounts.rowOfId(box.integer(row, QStringLiteral("idaccount")));
        const QStringList columns{
            boxName,
            account < 0 ? QString() : accounts.text(account, QStringLiteral("description")),
            box.text(row, QStringLiteral("messagenum")),
            box.text(row, QStringLiteral("from")),
            box.text(row, QStringLiteral("subject")),
            box.text(row, QStringLiteral("idaction")),
            withReason ? box.text(row, QStringLiteral("Prichina")) : QString(),
        };
        QStringList shown;
        for (const QString &value : columns)
            shown.append(column(value));
        out << shown.join(u'\t') << '\n';
    }
}

// The process run over every row the receive run left in the DelBox; the mail client is
// not started.
void processRun(CommandContext &c, desktop::TDM &dm)
{
    // Loaded first: an unreadable template stops the command before any message is deleted.
    const QString errorTemplate = complaints::loadErrorTemplate(dm.dataDir());
    ProcessLineListener listener(dm);
    desktop::SmtpOutgoingMail mail;
    // The services hold the system's mail client sources, the SMTP sender and the delivery failure
    // built from the loaded error template.
    const desktop::ProcessServices services{os::systemMailClientSources(), mail,
                                            desktop::deliveryFailureFromTemplate(errorTemplate), nullptr};
    desktop::ProcessRun run(desktop::takeProcessSnapshot(dm, nullptr, desktop::ProcessAction::ProcessMail), listener,
                            services);
    const desktop::ProcessRun::Outcome outcome = run.run();
    const bool refused = outcome == desktop::ProcessRun::Outcome::MailClientRunning;
    // A run refused because a mail client is running prints nothing. Otherwise the log is printed,
    // then the DelBox rows left after processing, each labelled Kept.
    if (!refused) {
        printLog(c.out, listener.log);
        printBox(c.out, dm, dm.cdsDelBox, QStringLiteral("Kept"), true);
    }
    listener.throwIfRefusedOrFailed(refused, outcome == desktop::ProcessRun::Outcome::Failed);
}

void receiveRun(CommandContext &c)
{
    // The parser requires the identity option for this command; logIn throws when no identity has
    // the trimmed name.
    const QString name = c.invocation.value(IdentityOption).trimmed();
    DataSession session(c);
    desktop::TDM &dm = session.dm();
    session.logIn(name, c.in);
    dm.filterTables().open(); // the categories, as the filter module opens them in the windows

    ReceiveLineListener listener(dm);
    desktop::ReceiveRun run(desktop::takeReceiveSnapshot(dm, nullptr), listener, os::systemMailClientSources());
    const desktop::ReceiveRun::Outcome outcome = run.run();
    const bool refused = outcome == desktop::ReceiveRun::Outcome::MailClientRunning;
    if (!refused) {
        printLog(c.out, listener.log);
        printBox(c.out, dm, dm.cdsInBox, QStringLiteral("InBox"), false);
        printBox(c.out, dm, dm.cdsDelBox, QStringLiteral("DelBox"), true);
    }
    // Throwing here keeps --process from running after a refused or failed receive run.
    listener.throwIfRefusedOrFailed(refused, outcome == desktop::ReceiveRun::Outcome::Failed);
    if (c.invocation.has(ProcessOption))
        processRun(c, dm);
    // Thrown last, so printing and processing still happen when some accounts could not be read.
    listener.throwIfAccountsFailed();
}

} // namespace

QList<cli::Option> runOptions()
{
    // A flag with no value name; only its presence is tested, with has().
    return {{ProcessOption, {}, {}}};
}

QList<SorvexCommand> runCommands()
{
    // The run command takes no operands, allows the identity and process options, and requires the
    // identity option.
    return {
        {{QStringLiteral("run"), {}, 0, 0, {IdentityOption, ProcessOption}, {IdentityOption},
          QStringLiteral("receives the identity's mail: logs in to every account, fetches the header of\n"
                         "every message and sorts it into the InBox or the DelBox; without --process\n"
                         "nothing is deleted. The identity's password, when it has one, is asked for.\n"
                         "Prints the log (text, status and, for a failed step, why), then one line per\n"
                         "message: InBox or DelBox, account, message number, from, subject, action,\n"
                         "reason. With --process the process run follows at once over every DelBox\n"
                         "row: it deletes their messages on their servers, sends the header copies\n"
                         "and bounces their categories ask for, prints its log and then one Kept line\n"
                         "per row whose deletion failed. Exits 1 when an account could not be read\n"
                         "(after everything else was done), naming the accounts that failed")},
         receiveRun},
    };
}

} // namespace sorvexapp
