#include "desktop/mail/ProcessRun.h"

#include "desktop/mail/DataModule.h"
#include "filter/Filter.h"
#include "i18n/Translator.h"
#include "platform/os/CaughtException.h"

#include <QHash>

namespace desktop {

namespace {

// The rows taken one at a time, since they send mail between the statistics and the
// deletion: the fake delivery failure and the header copy.
bool sendsMail(const ProcessRow &row)
{
    return row.actionId == filter::ActionKillAfterError || row.actionId == filter::ActionKillSendHeader;
}

} // namespace

ProcessTexts processTexts(const i18n::TTranslator *translator)
{
    ProcessTexts t;
    t.common = receiveTexts(translator);
    if (!translator)
        return t;
    t.headerEntry = translator->Translate(QStringLiteral("Sending_header_of_Message"), t.headerEntry);
    t.statistics = translator->Translate(QStringLiteral("Retrieving_account_statistics"), t.statistics);
    t.deleting = translator->Translate(QStringLiteral("Deleting_message"), t.deleting);
    t.errorMessage = translator->Translate(QStringLiteral("Sending_Error_Message"), t.errorMessage);
    t.checking = translator->Translate(QStringLiteral("Checking_messages_on_server"), t.checking);
    t.changed = translator->Translate(QStringLiteral("Changed_on_server"), t.changed);
    t.accountGone = translator->Translate(QStringLiteral("Account_gone"), t.accountGone);
    t.otherIdentity = translator->Translate(QStringLiteral("Account_of_other_identity"), t.otherIdentity);
    t.unencryptedSmtp = translator->Translate(QStringLiteral("Unencrypted_Smtp_Session"), t.unencryptedSmtp);
    return t;
}

bool mailClientDue(ProcessAction action, bool startMailClient)
{
    return action == ProcessAction::RunMailClient || startMailClient;
}

ProcessSnapshot takeProcessSnapshot(TDM &dm, const i18n::TTranslator *translator, ProcessAction action)
{
    ProcessSnapshot snapshot;
    snapshot.action = action;
    const int identityRow = dm.cdsIdentities.rowOfId(dm.loggedIdentity());
    if (identityRow >= 0) {
        snapshot.mailClient = dm.cdsIdentities.text(identityRow, QStringLiteral("mailclient"));
        snapshot.startMailClient = dm.cdsIdentities.boolean(identityRow, QStringLiteral("startmailclient"));
    }
    const table::Table &box = dm.cdsDelBox;
    QList<qint64> accountIds;
    for (int row : box.indexedRows()) {
        ProcessRow r;
        r.id = box.id(row);
        r.accountId = box.integer(row, QStringLiteral("idaccount"));
        r.messageNumber = int(box.integer(row, QStringLiteral("messagenum")));
        r.uidl = box.text(row, QStringLiteral("uidl"));
        r.messageId = box.text(row, QStringLiteral("messageid"));
        r.size = box.integer(row, QStringLiteral("size"));
        r.actionId = int(box.integer(row, QStringLiteral("idaction")));
        r.from = box.text(row, QStringLiteral("from"));
        r.date = box.value(row, QStringLiteral("date")).toDateTime();
        snapshot.rows.append(r);
        if (!accountIds.contains(r.accountId))
            accountIds.append(r.accountId);
    }
    // Only the logged-in identity's accounts: a row naming another one's reaches no server.
    for (qint64 id : std::as_const(accountIds)) {
        const int row = dm.loggedAccountRow(id);
        if (row >= 0)
            snapshot.accounts.append(readMailAccount(dm, row));
        else if (dm.cdsAccounts.rowOfId(id) >= 0)
            snapshot.otherIdentityAccounts.insert(id);
    }
    snapshot.texts = processTexts(translator);
    return snapshot;
}

ProcessRun::ProcessRun(ProcessSnapshot snapshot, ProcessListener &listener, ProcessServices services)
    : m_snapshot(std::move(snapshot)), m_listener(listener), m_services(std::move(services)),
      m_log(listener, m_snapshot.texts.common)
{
}

ProcessRun::~ProcessRun() = default;

ProcessRun::Outcome ProcessRun::run()
{
    Outcome outcome = Outcome::Completed;
    if (refusedForRunningMailClient(m_listener, m_snapshot.texts.common, m_services.mailClients)) {
        outcome = Outcome::MailClientRunning;
    } else {
        m_listener.runStarted();
        try {
            m_log.clear();
            // Account by account, in the order the view first shows each one.
            QList<qint64> order;
            QHash<qint64, QList<ProcessRow>> rowsOf;
            for (const ProcessRow &row : std::as_const(m_snapshot.rows)) {
                if (!rowsOf.contains(row.accountId))
                    order.append(row.accountId);
                rowsOf[row.accountId].append(row);
            }
            for (qint64 accountId : std::as_const(order)) {
                if (stopped())
                    break;
                processAccount(accountId, rowsOf.value(accountId));
            }
        } catch (...) {
            outcome = Outcome::Failed;
            m_listener.runFailed(os::caughtExceptionText());
        }
        if (m_loggedIn)
            logOut();
        m_session.reset();
        if (m_copyConnection)
            m_copyConnection->quit();
        m_copyConnection.reset();
        m_listener.runEnded();
    }
    // "Process Mail" and "Process&&Run" start the mail client after the run, whatever it
    // came to.
    if (m_services.mailClientStarter && mailClientDue(m_snapshot.action, m_snapshot.startMailClient))
        m_services.mailClientStarter->startMailClient(m_snapshot.mailClient);
    return outcome;
}

void ProcessRun::processAccount(qint64 accountId, const QList<ProcessRow> &rows)
{
    const MailAccount *account = findAccount(accountId);
    if (!account) {
        // Its rows reach no server; they stay for the user to move or delete.
        const QString why = m_snapshot.otherIdentityAccounts.contains(accountId) ? m_snapshot.texts.otherIdentity
                                                                                 : m_snapshot.texts.accountGone;
        for (const ProcessRow &row : rows)
            m_log.failed(m_log.add(deletingText(row, QString())), why);
        return;
    }
    openAccount(*account);
    const QList<ProcessRow> found = m_loggedIn ? locateRows(*account, rows) : rows;
    // A row that mails first is taken alone: its message is fetched between the statistics
    // and the deletion. The rows between such rows go in batches.
    for (qsizetype first = 0; first < found.size() && !stopped();) {
        qsizetype end = first;
        while (m_loggedIn && end < found.size() && !sendsMail(found[end]))
            ++end;
        if (end == first) {
            processRow(*account, found[first]);
            ++first;
        } else {
            deleteRows(*account, found.mid(first, end - first));
            first = end;
        }
    }
}

void ProcessRun::openAccount(const MailAccount &account)
{
    const ReceiveTexts &common = m_snapshot.texts.common;
    if (m_accountOpen)
        logOut();
    m_session = prepareSession(account, m_snapshot.timeoutMs, [this] { return stopped(); }, m_sessionError);
    if (m_session)
        m_session->Pipelining = m_snapshot.pipelining;
    const int loginEntry = m_log.add(QStringLiteral("%1 %2@%3").arg(common.login, account.login, account.host));
    m_loggedIn = m_session && m_session->Login();
    if (m_loggedIn) {
        m_log.ok(loginEntry);
    } else {
        if (m_session)
            m_sessionError = m_session->ResultString();
        m_log.failed(loginEntry, m_sessionError);
    }
    m_accountOpen = true;
}

// Finds every row's message in this session before anything is fetched or deleted. The
// rows found come back with the number their message has now; the others are marked here
// and stay.
QList<ProcessRow> ProcessRun::locateRows(const MailAccount &account, const QList<ProcessRow> &rows)
{
    const int entry = m_log.add(m_snapshot.texts.checking);
    MessageLocator locator(*m_session);
    QList<ProcessRow> found;
    QString failure;
    for (const ProcessRow &row : rows) {
        if (stopped())
            break;
        const LocatedMessage at = locator.locate(row.stored());
        if (at.kind == LocatedMessage::Kind::Found) {
            ProcessRow now = row;
            now.serverNumber = at.number;
            found.append(now);
        } else if (at.kind == LocatedMessage::Kind::Changed) {
            m_log.mark(m_log.add(deletingText(row, account.description)), m_snapshot.texts.changed, at.detail);
        } else {
            failure = at.detail;
            m_log.failed(m_log.add(deletingText(row, account.description)), at.detail);
        }
    }
    if (failure.isEmpty())
        m_log.ok(entry);
    else
        m_log.failed(entry, failure);
    return found;
}

// Each row's STAT and DELE in one batch, which the session may pipeline; every answer is
// logged as it arrives, in the order the rows would have been taken one by one. A DELE
// that went out and got no answer fails its row, which stays.
void ProcessRun::deleteRows(const MailAccount &account, const QList<ProcessRow> &rows)
{
    QList<MailboxStep> steps;
    for (const ProcessRow &row : rows) {
        steps.append(MailboxStep::stat());
        steps.append(MailboxStep::dele(row.serverNumber));
    }
    m_session->Batch(steps, [&](int index, bool ok) {
        const ProcessRow &row = rows.at(index / 2);
        if (index % 2 == 0)
            markStatistics(m_log.add(m_snapshot.texts.statistics), ok);
        else
            markDeletion(m_log.add(deletingText(row, account.description)), row, ok);
    });
}

void ProcessRun::markStatistics(int entry, bool ok)
{
    if (ok)
        m_log.ok(entry);
    else
        m_log.failed(entry, m_session->ResultString());
}

// The server marked the message; it goes at QUIT, and its row only once QUIT is accepted.
void ProcessRun::markDeletion(int entry, const ProcessRow &row, bool ok)
{
    if (!ok) {
        m_log.failed(entry, m_session->ResultString());
        return;
    }
    m_log.ok(entry);
    m_answered.append({row.id, entry});
}

// After a failed login nothing more is asked of the server: the account's steps fail with
// the login's reason and its rows stay. A row whose mail could not be sent is not deleted.
void ProcessRun::processRow(const MailAccount &account, const ProcessRow &row)
{
    const QString notLoggedIn = QStringLiteral("not logged in: ") + m_sessionError;
    const int statEntry = m_log.add(m_snapshot.texts.statistics);
    if (!m_loggedIn)
        m_log.failed(statEntry, notLoggedIn);
    else
        markStatistics(statEntry, m_session->Stat());

    const int deleteEntry = m_log.add(deletingText(row, account.description));
    if (!m_loggedIn) {
        m_log.failed(deleteEntry, notLoggedIn);
        return;
    }
    QString whyKept;
    if (row.actionId == filter::ActionKillAfterError)
        whyKept = sendErrorMessage(account, row);
    else if (row.actionId == filter::ActionKillSendHeader)
        whyKept = sendHeaderCopy(account, row);
    if (!whyKept.isEmpty())
        m_log.failed(deleteEntry, whyKept);
    else
        markDeletion(deleteEntry, row, m_session->Dele(row.serverNumber));
}

// QUIT makes the session's deletions take effect: only when the server accepts it are the
// rows of the answered deletions reported deleted. Otherwise they stay, their entries
// turned to "Error".
void ProcessRun::logOut()
{
    const int entry = m_log.add(m_snapshot.texts.common.logout);
    if (m_session)
        m_session->Logout();
    m_loggedIn = false;
    const QList<AnsweredDeletion> answered = std::exchange(m_answered, {});
    if (m_session && m_session->QuitAccepted()) {
        for (const AnsweredDeletion &deletion : answered)
            m_listener.rowDeleted(deletion.rowId);
        return;
    }
    if (answered.isEmpty())
        return;
    const QString reason = m_session ? m_session->ResultString() : QString();
    m_log.failed(entry, reason);
    for (const AnsweredDeletion &deletion : answered) {
        m_log.failed(deletion.entry,
                     QStringLiteral("the server did not confirm the deletions at logout, so the message stays: ")
                         + reason);
    }
}

const MailAccount *ProcessRun::findAccount(qint64 id) const
{
    for (const MailAccount &account : m_snapshot.accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

QString ProcessRun::deletingText(const ProcessRow &row, const QString &accountDescription) const
{
    // Every occurrence, in any letter case; the number first, so that a description that
    // looks like a placeholder stays as it is.
    QString text = m_snapshot.texts.deleting;
    text.replace(QStringLiteral("<%msgnum>"), QString::number(row.messageNumber), Qt::CaseInsensitive);
    return text.replace(QStringLiteral("<%account>"), accountDescription, Qt::CaseInsensitive);
}

} // namespace desktop
