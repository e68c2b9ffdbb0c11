#pragma once

#include "platform/net/Pop3Client.h"
#include "platform/net/Pop3Pipeline.h"
#include "proxy/CollectorEntry.h"
#include "proxy/CollectorRecord.h"
#include "proxy/Logger.h"
#include "proxy/MailBox.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace proxy {

class MessageSpool;

// The steps of storing a window, in their order, as CollectorSettings::stepReached sees them.
enum class CollectorStep {
    SpoolsFlushed,   // the window's spool files are on disk
    PendingRecorded, // their ids, with the names they are to get, are in the record
    MessageNamed,    // one more of them has its name in the mailbox (once per message)
    FolderFlushed,   // the mailbox folder, with the new names, is on disk
    StoredRecorded,  // the record holds them as stored
    DeleteAnswered,  // the server accepted one more DELE of the window (once per message)
};

struct CollectorSettings {
    // How long a remote POP3 server may keep the collector waiting, per connect and per read.
    int remoteTimeoutMs = 120 * 1000;
    // How long one entry's connection may last in all; past it the entry ends as a stop
    // request would end it, and fails, so that a server sending a byte now and then cannot
    // hold its slot for ever.
    int entryDeadlineMs = 30 * 60 * 1000;
    // Entries collected at once, each over its own connection, so that one slow or broken
    // server does not hold the others. Entries of one remote account always go one after
    // another: a POP3 server lets one connection at a time into a maildrop.
    int concurrentEntries = 3;
    // Spool files a window keeps open at once: its accepted messages are fetched and stored
    // in groups of this many, far below the usual limit of 1024 open files.
    int openSpoolFiles = 64;
    // How long it may take over its greeting, and over one answer in all.
    int greetingTimeoutMs = net::ConnectionSettings::DefaultGreetingTimeoutMsecs;
    int answerDeadlineMs = net::ConnectionSettings::DefaultAnswerDeadlineMsecs;
    // How long storing a message waits for a mailbox that a local client holds.
    int mailBoxLockWaitMs = TMailBox::LockTimeoutMs;
    // The pause after a run, whatever the interval, so that back-to-back runs (Interval 0)
    // do not ask the remote servers without end: the shortest after a run that moved mail,
    // a longer one after a run that moved none, the longest when an entry then failed.
    int minPauseMs = 1000;
    int idlePauseMs = 15 * 1000;
    int failedPauseMs = 60 * 1000;
    // Folder for the collector's own records (the ids of messages stored but not yet
    // deleted on their server); created when needed.
    QString stateDir;
    // The data folder: the OAuth2 providers (oauth2.ini) and the tokens of OAuth2 entries.
    QString dataFolder;
    // A window of messages: at most this many, and this many bytes by their LIST sizes (one
    // larger message goes alone). Each window costs a few round trips (its TOPs, RETRs and
    // DELEs), so over a distant server fewer, larger windows are what makes collection fast.
    int windowMessages = 1000;
    qint64 windowBytes = qint64(16) * 1024 * 1024;
    // Told of every step of storing a window as it is done; tests end a session there (by
    // throwing) as a crash would end it, to check what the next one makes of the files.
    std::function<void(CollectorStep)> stepReached;
};


// One remote entry of one local user, fetched over one POP3 connection: every message the
// filters accept is stored in the user's mailbox, every stored or rejected message is
// deleted on the server, and QUIT commits the deletions. Messages go in windows (a count and
// a LIST size bound), each over pipelined commands when the server offers PIPELINING and
// in step (a group's answers are taken only once a checkpoint proved them their commands'):
// the window's headers (TOP), the filters' verdicts, the accepted messages streamed into spool
// files (RETR), all of them flushed to disk together, their ids recorded as pending with the
// names they are to get, named in the mailbox under one mailbox lock, the folder flushed,
// the ids recorded as stored, and only then the window's DELEs. A crash leaves each message
// on the server, in the mailbox, or both: the next connection deletes without storing again
// a message whose id the record holds as stored, or as pending when its named file of its
// size is in the mailbox, and fetches the others again. The
// window's log lines are written together once it is done, per message in the order of
// its steps. Every step is logged; an error
// that ends the connection is logged too and leaves the server without QUIT, so that it
// deletes nothing. A message whose header cannot be read is kept unfiltered, and one that
// cannot be stored stays on the server while the entry goes on. Runs on the thread that
// calls collect().
class CollectorSession {
public:
    using StopRequest = std::function<bool()>;
    // The filters' verdict on a header: a drop reason drops the message and says why; a
    // kept message may carry a notice for the log (the categories could not decide).
    // Sessions that run at once share one filter; the verdict takes its turn with it.
    struct HeaderDecision {
        std::optional<QString> dropReason;
        QString keepNotice;
    };
    using HeaderVerdict = std::function<HeaderDecision(const QString &header)>;

    struct Result {
        int messagesMoved = 0;  // stored or dropped, and deleted on the server
        bool failed = false;    // an error ended the entry
        bool stopped = false;   // the stop request ended it early
    };

    // stopRequested is asked between messages and by every wait for the server or the
    // mailbox; once it answers true the entry ends as soon as it can, committing with QUIT
    // what it did when the connection allows.
    CollectorSession(const CollectorEntry &entry, const HeaderVerdict &verdict, TLogger &logger,
                     const CollectorSettings &settings, const StopRequest &stopRequested);

    // Never throws: the entry's errors end up in the log.
    Result collect();

private:
    struct Message;
    using Window = std::vector<Message>;

    void connectAndLogIn();
    void readListing(qint64 announced);
    bool readSizes();
    void readUids(bool listingNeeded);
    qsizetype windowEnd(qsizetype first) const;
    void collectWindow(qsizetype first, qsizetype end);
    void readHeaders(Window &window, qsizetype first, qsizetype end);
    void applyFilters(Window &window);
    void fetchBodies(Window &window);
    void fetchGroup(const QList<Message *> &group);
    bool openSpool(Message &message);
    bool storeFetched(Window &window);
    void adoptAll(const QList<Message *> &fetched);
    bool flushSpools(const QList<Message *> &fetched);
    std::optional<QString> recordPending(const QList<Message *> &fetched, const QStringList &names);
    QList<Message *> nameAll(const QList<Message *> &fetched, const QStringList &names);
    void recordStored(const QList<Message *> &fetched, std::optional<QString> recordError);
    void settleEarlierWindow();
    void reached(CollectorStep step);
    void deleteOnServer(Window &window);
    void writeLog(const Window &window);
    net::Pop3PipelineResult runChecked(const QList<net::Pop3PipelineCommand> &commands, const QList<Message *> &asked,
                                       qsizetype perCheckpoint, const net::Pop3Pipeline::AnswerHandler &onAnswer);
    net::Pop3PipelineCommand checkpoint(int number) const;
    static void throwIfBroken(const net::Pop3PipelineResult &result);
    bool lockMailBox();
    void forgetDeleted(qint64 announced);

    void note(Message &message, LogKind kind, const LogArgs &args, const QString &format);
    void noteStoreError(Message &message, const QString &why);
    // Logs the error that ends the entry.
    void fail(const LogArgs &args, const QString &format);
    // Whether the stop request or the entry's deadline ends the entry.
    bool endRequested() const;
    void noteEndRequested();
    void info(const LogArgs &args, const QString &format);
    void warn(const LogArgs &args, const QString &format);
    void error(const LogArgs &args, const QString &format);

    CollectorEntry m_entry;
    HeaderVerdict m_verdict;
    TLogger &m_logger;
    CollectorSettings m_settings;
    StopRequest m_stopRequested;
    QDeadlineTimer m_deadline;
    net::Pop3Client m_client;
    std::unique_ptr<net::Pop3Pipeline> m_pipeline;
    CollectorRecord m_record;
    Result m_result;

    // Filled when the server answers UIDL: message number to id, for the ids it gives one
    // message only (an id shared by two messages cannot tell them apart).
    QHash<int, QByteArray> m_uids;
    // Message number to its LIST size; empty when the server refused LIST.
    QHash<int, qint64> m_sizes;
    // The numbers UIDL listed, and the messages to collect, in order.
    QList<int> m_uidNumbers;
    QList<int> m_numbers;
    QSet<QByteArray> m_listedUids;
    // Ids the record held when the connection began: stored by an earlier connection.
    QSet<QByteArray> m_storedEarlier;
    QSet<QByteArray> m_deletedUids;
    bool m_recordInUse = false;
};

} // namespace proxy
