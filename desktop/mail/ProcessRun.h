#pragma once

#include "desktop/mail/MailAccount.h"
#include "desktop/mail/MessageLocator.h"
#include "desktop/mail/OutgoingMail.h"
#include "desktop/mail/ProcessListener.h"
#include "desktop/mail/ReceiveRun.h"
#include "desktop/mail/RunLog.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

namespace i18n {
class TTranslator;
}
namespace os {
class MailClientSources;
}

namespace desktop {

class TDM;

// The texts of a process run in the user's language; English as built.
struct ProcessTexts {
    QString headerEntry = QStringLiteral("Sending header of the message");
    QString statistics = QStringLiteral("Retrieving account statistics");
    QString deleting = QStringLiteral("Deleting message #<%msgnum> from account \"<%account>\"");
    QString errorMessage = QStringLiteral("Sending error message");
    QString checking = QStringLiteral("Checking the messages on the server");
    // The status of a row whose message the server no longer holds, or holds changed.
    QString changed = QStringLiteral("changed on the server");
    // Why a row reaches no server: its account was removed, or it is not the logged-in
    // identity's.
    QString accountGone = QStringLiteral("the account of this message no longer exists");
    QString otherIdentity = QStringLiteral("the account belongs to another identity");
    // Below the entry of a mail whose SMTP connection stayed in plain text under the
    // security "auto" (OutgoingConnection::leftUnencrypted).
    QString unencryptedSmtp = QStringLiteral("Not encrypted: the SMTP server offers no STARTTLS");
    // Login, logout, done, error and the mail-client check, as the receive run has them.
    ReceiveTexts common;
};

ProcessTexts processTexts(const i18n::TTranslator *translator);

// How long each wait for a mailbox server's answer may take in a process run.
inline constexpr int ProcessTimeoutMs = 300000;

// A DelBox row as the run reads it.
struct ProcessRow {
    qint64 id = 0;
    qint64 accountId = 0;
    int messageNumber = 0;  // at the receive run: the number the log names
    int serverNumber = 0;   // in the session at hand, once the message was found again
    QString uidl;
    QString messageId;
    qint64 size = 0;
    int actionId = 0;
    QString from;
    QDateTime date; // invalid when the message had none

    StoredMessage stored() const { return {messageNumber, uidl, messageId, size}; }
};

// What started the run: "Process Mail" starts the mail client afterwards when the identity
// asks for it, "Process&&Run" always.
enum class ProcessAction { ProcessMail, RunMailClient };

// Whether the mail client is started after a run started by `action`, for an identity whose
// `startmailclient` is as given.
bool mailClientDue(ProcessAction action, bool startMailClient);

// What a run works on, copied from the data module on its own thread before it starts.
struct ProcessSnapshot {
    QList<ProcessRow> rows;        // the DelBox in its view's current order
    QList<MailAccount> accounts;   // the rows' accounts of the logged-in identity
    QSet<qint64> otherIdentityAccounts; // the rows' accounts that exist but are another's
    ProcessAction action = ProcessAction::ProcessMail;
    QString mailClient;            // the identity's `mailclient`
    bool startMailClient = false;  // the identity's `startmailclient`
    ProcessTexts texts;
    int timeoutMs = ProcessTimeoutMs;
    bool pipelining = true;        // whether the sessions may pipeline (TPOP3Send::Pipelining)
};

// The DelBox rows as the view orders them, and of their accounts those of the logged-in
// identity (TDM::loggedAccountRow): a row on any other account is kept, with its failure.
ProcessSnapshot takeProcessSnapshot(TDM &dm, const i18n::TTranslator *translator, ProcessAction action);

// What the run reaches outside its snapshot. The references outlive the run.
struct ProcessServices {
    const os::MailClientSources &mailClients;
    OutgoingMail &mail;
    DeliveryFailureText deliveryFailure;
    // None: no mail client is started (the command line).
    MailClientStarter *mailClientStarter = nullptr;
};

// The process run ("Process Mail", "Process&&Run"): deletes every DelBox row's message on
// its server, first mailing the header copy to the account's owner for a row whose action
// is 4, or the fake delivery failure to the sender for a row whose action is 3. The rows
// are taken account by account, each account in one session, in the order the view first
// shows each account and, within one account, in the view's order.
//
// A message number is valid for one session only: before anything is fetched or deleted,
// each row's message is found again (MessageLocator: by its UIDL under its current number,
// else by Message-ID and size at its number). A row whose message is gone or changed is
// kept with the status "changed on the server" and nothing is done to its message. A row
// whose copy or failure message could not be sent is kept too; each message gets at most
// one of them per run, and a failure message only with the whole message fetched. A
// deletion counts only once the server answered QUIT +OK: then its rows leave the DelBox;
// a refused QUIT or a connection lost before it keeps them, marked "Error". A row whose
// account no longer exists or belongs to another identity reaches no server and stays, as
// does one whose deletion fails. An SMTP connection that stayed in plain text under "auto"
// is logged below the entry of the mail it carries.
//
// run() is synchronous and reports every step to the listener in order; requestStop may
// come from any thread.
class ProcessRun {
public:
    enum class Outcome {
        MailClientRunning, // refused before anything was sent or deleted
        Completed,         // every row tried, or stopped
        Failed,            // ended early by an error no step handles (runFailed told why)
    };

    ProcessRun(ProcessSnapshot snapshot, ProcessListener &listener, ProcessServices services);
    ~ProcessRun();

    Outcome run();
    // What run() comes to when it throws past its own steps (BackgroundRun's guard).
    Outcome failedBy(const QString &reason)
    {
        reportRunFailure(m_listener, reason);
        return Outcome::Failed;
    }

    // "Stop": no further row is taken after the current one or, in a batch, after the rows
    // whose commands already went out; the open account is logged out, and its answered
    // deletions are reported once its QUIT is accepted. A wait for a server ends within
    // about a second (that step fails).
    void requestStop() { m_stop = true; }

private:
    // A DELE the server answered +OK, whose row goes once QUIT is accepted.
    struct AnsweredDeletion {
        qint64 rowId = 0;
        int entry = 0;
    };

    void processAccount(qint64 accountId, const QList<ProcessRow> &rows);
    void openAccount(const MailAccount &account);
    QList<ProcessRow> locateRows(const MailAccount &account, const QList<ProcessRow> &rows);
    void processRow(const MailAccount &account, const ProcessRow &row);
    void deleteRows(const MailAccount &account, const QList<ProcessRow> &rows);
    void markStatistics(int entry, bool ok);
    void markDeletion(int entry, const ProcessRow &row, bool ok);
    // The mail a row sends before its deletion; empty when it went (or went before for the
    // same message), otherwise why the row is kept.
    QString sendErrorMessage(const MailAccount &account, const ProcessRow &row);
    QString sendHeaderCopy(const MailAccount &account, const ProcessRow &row);
    QString mailEntryDone(int entry, const ProcessRow &row, const QString &unsent, const QString &whyNot);
    // Why the mail did not go; empty when it went.
    QString mailErrorMessage(const MailAccount &account, const ProcessRow &row);
    QString mailHeaderCopy(const MailAccount &account, const ProcessRow &row);
    QString headerCopyText(const MailAccount &account, const ProcessRow &row, QString &whyNot);
    MailReply sendDeliveryFailure(const MailAccount &account, const ProcessRow &row, const QString &messageText);
    std::unique_ptr<OutgoingConnection> connectSmtp(const MailAccount &account, MailReply &reply);
    QString mailedKey(const ProcessRow &row) const;
    void logOut();
    const MailAccount *findAccount(qint64 id) const;
    QString deletingText(const ProcessRow &row, const QString &accountDescription) const;
    bool stopped() const { return m_stop.load(); }

    ProcessSnapshot m_snapshot;
    ProcessListener &m_listener;
    ProcessServices m_services;
    std::atomic<bool> m_stop{false};
    RunLog m_log;
    // The open account's session: null when its kind gives none or its password cannot
    // be read. sessionError says why it did not log in.
    std::unique_ptr<TPOP3Send> m_session;
    QString m_sessionError;
    bool m_accountOpen = false;
    bool m_loggedIn = false;
    QList<AnsweredDeletion> m_answered;
    // The one SMTP connection of the header copies, opened for the first copy whose
    // account's server greets; dropped after a copy fails, so the next starts afresh.
    std::unique_ptr<OutgoingConnection> m_copyConnection;
    // The messages that had their copy or failure message in this run (mailedKey).
    QSet<QString> m_mailed;
};

} // namespace desktop
