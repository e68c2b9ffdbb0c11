#include "apps/common/PasswordInput.h"
#include "apps/sorvex/Commands.h"
#include "apps/sorvex/DataSession.h"
#include "desktop/mail/ReceiveDataAdapter.h"
#include "desktop/mail/ReceiveRun.h"
#include "platform/os/MailClients.h"

#include <stdexcept>

namespace sorvexapp {

namespace {

const QString IdentityOption = QStringLiteral("identity");

// One log entry as the run left it.
struct LogLine {
    QString text;
    QString status;
    QString detail;
};

// Takes the run's reports on the command line: the data ones go into the data module (as
// the windows will take them), the log is kept for printing.
class CommandLineListener final : public desktop::ReceiveListener {
public:
    explicit CommandLineListener(desktop::TDM &dm) : m_data(dm) {}

    void mailClientRunning(const QString &, const QString &text) override { refusal = text; }
    void boxesEmptied() override { m_data.boxesEmptied(); }
    void logCleared() override { log.clear(); }
    void logEntry(int, const QString &text) override { log.append({text, {}, {}}); }
    void entryStatus(int entry, const QString &status, const QString &detail) override
    {
        log[entry].status = status;
        log[entry].detail = detail;
    }
    void rowAppended(const desktop::ReceivedRow &row) override { m_data.rowAppended(row); }
    void filterHit(qint64 categoryId, qint64 exprId) override { m_data.filterHit(categoryId, exprId); }
    void runFailed(const QString &reason) override { failure = reason; }

    QList<LogLine> log;
    QString refusal;
    QString failure;

private:
    desktop::ReceiveDataAdapter m_data;
};

// A column of tab-separated output: tabs and line breaks inside a value become blanks.
QString column(QString value)
{
    for (QChar &c : value)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return value;
}

void printLog(QTextStream &out, const QList<LogLine> &log)
{
    for (const LogLine &line : log) {
        out << column(line.text) << '\t' << line.status;
        if (!line.detail.isEmpty())
            out << '\t' << column(line.detail);
        out << '\n';
    }
}

void printBox(QTextStream &out, desktop::TDM &dm, const table::Table &box, const QString &boxName, bool withReason)
{
    const table::Table &accounts = dm.cdsAccounts;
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

void logIn(CommandContext &c, desktop::TDM &dm, int identityRow, const QString &name)
{
    if (dm.cdsIdentities.text(identityRow, QStringLiteral("password")).isEmpty())
        return;
    const QString typed = cli::readPassword(c.in, QStringLiteral("the password of identity %1").arg(name));
    if (!dm.checkIdentityPassword(identityRow, typed))
        throw cli::UsageError(QStringLiteral("wrong password for identity %1").arg(name));
}

void receiveRun(CommandContext &c)
{
    const QString name = c.invocation.value(IdentityOption).trimmed();
    DataSession session(c);
    desktop::TDM &dm = session.dm();
    const int identityRow = session.identityRow(name);
    logIn(c, dm, identityRow, name);
    dm.setCurrentIdentity(dm.cdsIdentities.id(identityRow));
    dm.filterTables().open(); // the categories, as the filter module opens them in the windows

    CommandLineListener listener(dm);
    desktop::ReceiveRun run(desktop::takeReceiveSnapshot(dm, nullptr), listener, os::systemMailClientSources());
    const desktop::ReceiveRun::Outcome outcome = run.run();
    if (outcome == desktop::ReceiveRun::Outcome::MailClientRunning)
        throw std::runtime_error(listener.refusal.toStdString());
    printLog(c.out, listener.log);
    printBox(c.out, dm, dm.cdsInBox, QStringLiteral("InBox"), false);
    printBox(c.out, dm, dm.cdsDelBox, QStringLiteral("DelBox"), true);
    if (outcome == desktop::ReceiveRun::Outcome::Failed)
        throw std::runtime_error(QStringLiteral("the run ended early: %1").arg(listener.failure).toStdString());
}

} // namespace

QList<SorvexCommand> runCommands()
{
    return {
        {{QStringLiteral("run"), {}, 0, 0, {IdentityOption}, {IdentityOption},
          QStringLiteral("receives the identity's mail: logs in to every account, fetches the header of\n"
                         "every message and sorts it into the InBox or the DelBox; nothing is deleted.\n"
                         "The identity's password, when it has one, is asked for. Prints the log (text,\n"
                         "status and, for a failed step, why), then one line per message: InBox or\n"
                         "DelBox, account, message number, from, subject, action, reason")},
         receiveRun},
    };
}

} // namespace sorvexapp
