#include "desktop/mail/ProcessRun.h"

#include "desktop/mail/DataModule.h"
#include "desktop/mail/FilteredHeaderCopy.h"
#include "filter/Filter.h"
#include "i18n/Translator.h"

#include <QHash>

namespace desktop {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString joinedLines(const QList<QByteArray> &lines)
{
    QStringList text;
    for (const QByteArray &line : lines)
        text.append(QString::fromUtf8(line));
    return text.join(CrLf);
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
        r.actionId = int(box.integer(row, QStringLiteral("idaction")));
        r.from = box.text(row, QStringLiteral("from"));
        r.header = box.text(row, QStringLiteral("header"));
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
            sendFilteredHeaders();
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
        } catch (const std::exception &error) {
            outcome = Outcome::Failed;
            m_listener.runFailed(QString::fromUtf8(error.what()));
        }
        if (m_loggedIn)
            logOut();
        m_session.reset();
        m_listener.runEnded();
    }
    // "Process Mail" and "Process&&Run" start the mail client after the run, whatever it
    // came to.
    if (m_services.mailClientStarter && mailClientDue(m_snapshot.action, m_snapshot.startMailClient))
        m_services.mailClientStarter->startMailClient(m_snapshot.mailClient);
    return outcome;
}

// Every header copy goes through one SMTP connection, opened for the first row whose
// account's SMTP server greets; a server that does not is tried again for the next row.
// Copies that could not be sent mark the entry "Error" with how many and why; the rows are
// deleted all the same.
void ProcessRun::sendFilteredHeaders()
{
    const int entry = m_log.add(m_snapshot.texts.headerEntry);
    std::unique_ptr<OutgoingConnection> connection;
    int copies = 0;
    int unsent = 0;
    QString lastFailure;
    const auto stop = [this] { return stopped(); };
    for (const ProcessRow &row : std::as_const(m_snapshot.rows)) {
        if (row.actionId != filter::ActionKillSendHeader)
            continue;
        if (stopped())
            break;
        ++copies;
        const MailAccount *account = findAccount(row.accountId);
        if (!account) {
            ++unsent;
            lastFailure = QStringLiteral("the account of message #%1 no longer exists").arg(row.messageNumber);
            continue;
        }
        MailReply reply;
        if (!connection)
            connection = m_services.mail.connect(smtpServerOf(*account, stop), stop, reply);
        if (connection) {
            reply = connection->send(filter::TFilter::SenderAddress(row.from),
                                     {account->login + u'@' + account->host}, filteredHeaderCopy(row.header));
        }
        if (!reply.ok) {
            ++unsent;
            lastFailure = reply.text;
        }
    }
    if (connection)
        connection->quit();
    if (unsent == 0)
        m_log.done(entry);
    else
        m_log.failed(entry, QStringLiteral("%1 of %2 header copies not sent: %3").arg(unsent).arg(copies).arg(lastFailure));
}

void ProcessRun::processAccount(qint64 accountId, const QList<ProcessRow> &rows)
{
    const MailAccount *account = findAccount(accountId);
    if (!account) {
        // Its rows reach no server; they stay for the user to move or delete.
        for (const ProcessRow &row : rows) {
            m_log.failed(m_log.add(deletingText(row, QString())),
                   QStringLiteral("the account of this message no longer exists"));
        }
        return;
    }
    const ReceiveTexts &common = m_snapshot.texts.common;
    if (m_accountOpen)
        logOut();
    m_session = prepareSession(*account, m_snapshot.timeoutMs, [this] { return stopped(); }, m_sessionError);
    if (m_session)
        m_session->Pipelining = m_snapshot.pipelining;
    const int loginEntry = m_log.add(QStringLiteral("%1 %2@%3").arg(common.login, account->login, account->host));
    m_loggedIn = m_session && m_session->Login();
    if (m_loggedIn) {
        m_log.ok(loginEntry);
    } else {
        if (m_session)
            m_sessionError = m_session->ResultString();
        m_log.failed(loginEntry, m_sessionError);
    }
    m_accountOpen = true;
    // A row that sends the fake failure first is taken alone: its message is fetched between
    // the statistics and the deletion. The rows between such rows go in batches.
    for (qsizetype first = 0; first < rows.size() && !stopped();) {
        qsizetype end = first;
        while (m_loggedIn && end < rows.size() && rows[end].actionId != filter::ActionKillAfterError)
            ++end;
        if (end == first) {
            processRow(*account, rows[first]);
            ++first;
        } else {
            deleteRows(*account, rows.mid(first, end - first));
            first = end;
        }
    }
}

// Each row's STAT and DELE in one batch, which the session may pipeline; every answer is
// logged as it arrives, in the order the rows would have been taken one by one. A DELE
// that went out and got no answer fails its row, which stays.
void ProcessRun::deleteRows(const MailAccount &account, const QList<ProcessRow> &rows)
{
    QList<MailboxStep> steps;
    for (const ProcessRow &row : rows) {
        steps.append(MailboxStep::stat());
        steps.append(MailboxStep::dele(row.messageNumber));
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

void ProcessRun::markDeletion(int entry, const ProcessRow &row, bool ok)
{
    if (!ok) {
        m_log.failed(entry, m_session->ResultString());
        return;
    }
    m_log.ok(entry);
    m_listener.rowDeleted(row.id);
}

// After a failed login nothing more is asked of the server: the account's steps fail with
// the login's reason and its rows stay.
void ProcessRun::processRow(const MailAccount &account, const ProcessRow &row)
{
    const QString notLoggedIn = QStringLiteral("not logged in: ") + m_sessionError;
    const int statEntry = m_log.add(m_snapshot.texts.statistics);
    if (!m_loggedIn)
        m_log.failed(statEntry, notLoggedIn);
    else
        markStatistics(statEntry, m_session->Stat());

    const int deleteEntry = m_log.add(deletingText(row, account.description));
    if (row.actionId == filter::ActionKillAfterError)
        sendErrorMessage(account, row);
    if (!m_loggedIn)
        m_log.failed(deleteEntry, notLoggedIn);
    else
        markDeletion(deleteEntry, row, m_session->Dele(row.messageNumber));
}

// The fake delivery failure goes to the removed message's sender with the whole message
// in it, through a connection of its own; whether it went or not, the row is deleted.
void ProcessRun::sendErrorMessage(const MailAccount &account, const ProcessRow &row)
{
    const int entry = m_log.add(m_snapshot.texts.errorMessage);
    if (account.smtpHost.trimmed().isEmpty()) {
        m_log.failed(entry, QStringLiteral("the account \"%1\" has no SMTP server").arg(account.description));
        return;
    }
    QString messageText;
    if (m_loggedIn) {
        // A fetch that failed leaves what arrived, or nothing: the failure is sent with it.
        m_session->Retr(row.messageNumber);
        messageText = joinedLines(m_session->FullResult());
    }
    const MailReply reply = sendDeliveryFailure(account, row, messageText);
    if (reply.ok)
        m_log.done(entry);
    else
        m_log.failed(entry, reply.text);
}

MailReply ProcessRun::sendDeliveryFailure(const MailAccount &account, const ProcessRow &row,
                                          const QString &messageText)
{
    MailReply reply;
    const auto stop = [this] { return stopped(); };
    const std::unique_ptr<OutgoingConnection> connection = m_services.mail.connect(smtpServerOf(account, stop), stop, reply);
    if (!connection)
        return reply;
    DeliveryFailure failure;
    failure.senderAddress = filter::TFilter::SenderAddress(row.from);
    failure.date = row.date;
    failure.accountHost = account.host;
    failure.accountLogin = account.login;
    failure.messageText = messageText;
    reply = connection->send(QStringLiteral("MAILER-DAEMON@") + account.host, {failure.senderAddress},
                             m_services.deliveryFailure(failure));
    connection->quit();
    return reply;
}

void ProcessRun::logOut()
{
    m_log.add(m_snapshot.texts.common.logout);
    if (m_session)
        m_session->Logout();
    m_loggedIn = false;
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
