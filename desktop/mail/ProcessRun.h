#pragma once

#include "desktop/mail/MailAccount.h"
#include "desktop/mail/OutgoingMail.h"
#include "desktop/mail/ProcessListener.h"
#include "desktop/mail/ReceiveRun.h"
#include "desktop/mail/RunLog.h"

#include <QDateTime>
#include <QList>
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
    int messageNumber = 0;
    int actionId = 0;
    QString from;
    QString header;
    QDateTime date; // invalid when the message had none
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
    QList<MailAccount> accounts;   // the rows' accounts that still exist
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

// The process run ("Process Mail", "Process&&Run"): mails the header copies of the rows
// whose action is 4 to their accounts' owners over one SMTP connection, then deletes every
// DelBox row's message on its server, sending the fake delivery failure first for a row
// whose action is 3. The rows are taken account by account, each account in one session,
// in the order the view first shows each account and, within one account, in the view's
// order: the message numbers the receive run read stay valid, since a POP3 server deletes
// only at logout. A row whose account no longer exists reaches no server and stays, its
// deleting entry marked "Error"; so does a row whose deletion fails.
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

    // "Stop": no further header copy is sent, no further row is taken after the current
    // one or, in a batch, after the rows whose commands already went out (each answered
    // deletion is reported, since it takes effect); the open account is logged out (its
    // deletions take effect). A wait for a server ends within about a second (that step
    // fails).
    void requestStop() { m_stop = true; }

private:
    void sendFilteredHeaders();
    void processAccount(qint64 accountId, const QList<ProcessRow> &rows);
    void processRow(const MailAccount &account, const ProcessRow &row);
    void deleteRows(const MailAccount &account, const QList<ProcessRow> &rows);
    void markStatistics(int entry, bool ok);
    void markDeletion(int entry, const ProcessRow &row, bool ok);
    void sendErrorMessage(const MailAccount &account, const ProcessRow &row);
    MailReply sendDeliveryFailure(const MailAccount &account, const ProcessRow &row, const QString &messageText);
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
};

} // namespace desktop
