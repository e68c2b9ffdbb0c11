#pragma once

#include "desktop/mail/MailAccount.h"
#include "desktop/mail/ReceiveListener.h"
#include "desktop/mail/RunLog.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace filter {
class FilterTables;
class TFilter;
}
namespace i18n {
class TTranslator;
}
namespace os {
class MailClientSources;
}

namespace desktop {

class TDM;

// The texts of a receive run in the user's language; English as built.
struct ReceiveTexts {
    QString identityEntry = QStringLiteral("Receiving \"<%IdentityName>\" identity mail");
    QString login = QStringLiteral("Login");
    QString status = QStringLiteral("Status Information");
    QString sizeListing = QStringLiteral("Message Size Listing");
    QString message = QStringLiteral("Retrieving message #<%msgnum> (<%msgsize>b size)");
    QString logout = QStringLiteral("Logout");
    QString done = QStringLiteral("Done");
    QString error = QStringLiteral("Error");
    QString unencrypted = QStringLiteral("Not encrypted: the server offers no STLS");
    // Below a message's entry when the filter categories could not decide about its header
    // (filter::Verdict::notice, which fills the placeholder).
    QString workLimit = QStringLiteral("Filter categories not applied: <%notice>");
    QString blackListReason = QStringLiteral("Contains in BlackList");
    QString closeClient = QStringLiteral("Please close <%client> email client before using this program");
    QString closeClientCaption = QStringLiteral("Error receiving mail");
};

// Looked up in the translator's language; English without a translator.
ReceiveTexts receiveTexts(const i18n::TTranslator *translator);

// How long each wait for a server's answer may take in a receive run.
inline constexpr int ReceiveTimeoutMs = 100000;
// The most of one header a receive run takes: a longer one fails its message.
inline constexpr qsizetype ReceiveHeaderCapBytes = qsizetype(1) << 20;
// The most of its decoded header a row keeps (whole lines), far above any real header: the
// boxes hold every row of a run.
inline constexpr qsizetype RowHeaderMaxChars = 32 * 1024;

// What a run works on, copied from the data module on its own thread before the run starts,
// so that the run never touches the module's tables while it talks to the servers.
struct ReceiveSnapshot {
    ReceiveSnapshot();
    ~ReceiveSnapshot();
    ReceiveSnapshot(ReceiveSnapshot &&) noexcept;
    ReceiveSnapshot &operator=(ReceiveSnapshot &&) noexcept;

    QString identityName;
    QList<MailAccount> accounts;         // in the accounts table's order
    std::unique_ptr<filter::FilterTables> filter; // a copy: friends, black list, categories
    ReceiveTexts texts;
    int timeoutMs = ReceiveTimeoutMs;
    qsizetype maxHeaderBytes = ReceiveHeaderCapBytes;
    // Whether the sessions may pipeline their commands (TPOP3Send::Pipelining).
    bool pipelining = true;
    // The matching work one header may take (TFilter::setWorkLimit); none: the filter's own.
    std::optional<qint64> workLimitChars;
};

// The logged-in identity's accounts (TDM::loggedAccountRows) with their passwords, a copy of the filter tables as the
// module holds them, the texts in the translator's language (English without one).
ReceiveSnapshot takeReceiveSnapshot(TDM &dm, const i18n::TTranslator *translator);

// The receive run ("Receive Mail"): for every account of the identity, log in, list the
// messages, fetch each header (TOP n 0, never a body), decide with the friends list, the
// black list and the filter categories (filter::DesktopVerdict over the text of
// filter::headerToClassify, as the proxy and sorvex-filter decide) whether the message stays
// (InBox) or is to be removed (DelBox, with the reason). Nothing is deleted on a server.
//
// The messages of an account are those its listing (LIST) names, never more than its STAT
// announced: a server announcing more than it lists, or a listing that failed, costs no
// steps. An account ends as soon as its connection is gone; the run goes on with the next.
// The run's filter hits are counted in its copy of the tables and added to the filter files
// once, at its end (filterHitsSaved), to the rows the files hold then.
//
// run() is synchronous and reports every step to the listener in order. It runs on one
// thread (a worker thread in the program, the caller's in the command line and the tests);
// requestStop may come from any thread.
class ReceiveRun {
public:
    enum class Outcome {
        MailClientRunning, // refused before anything changed
        Completed,         // every account tried, or stopped: the log ends with "Done"
        Failed,            // ended early by an error no step handles (runFailed told why)
    };

    ReceiveRun(ReceiveSnapshot snapshot, ReceiveListener &listener, const os::MailClientSources &mailClients);
    ~ReceiveRun();

    Outcome run();
    // What run() comes to when it throws past its own steps (BackgroundRun's guard).
    Outcome failedBy(const QString &reason)
    {
        reportRunFailure(m_listener, reason);
        return Outcome::Failed;
    }

    // "Stop": the message loop ends after the current message, the current account is
    // logged out and no further account starts; a wait for a server ends within about a
    // second (that step fails). The closing steps still run.
    void requestStop() { m_stop = true; }

private:
    void receiveAccount(const MailAccount &account);
    // Whether every one of the count messages was fetched and reported.
    bool receiveHeaders(TPOP3Send &session, const MailAccount &account, int count, const QList<QByteArray> &sizes,
                        const QHash<int, QByteArray> &uids);
    void saveFilterHits(Outcome &outcome);
    void receiveMessage(TPOP3Send &session, const MailAccount &account, int number, const QList<QByteArray> &sizes,
                        bool fetched, const QHash<int, QByteArray> &uids);
    std::unique_ptr<TPOP3Send> openSession(const MailAccount &account, int loginEntry);
    // The entry fails and the account with it.
    void accountFailed(const MailAccount &account, int entry, const QString &detail);
    bool stopped() const { return m_stop.load(); }

    ReceiveSnapshot m_snapshot;
    ReceiveListener &m_listener;
    const os::MailClientSources &m_mailClients;
    std::unique_ptr<filter::TFilter> m_filter;
    std::atomic<bool> m_stop{false};
    RunLog m_log;
};

} // namespace desktop
