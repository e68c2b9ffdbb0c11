#pragma once

#include "collections/Connections.h"
#include "filter/ProxyFilter.h"
#include "proxy/Accounts.h"
#include "proxy/CollectorSession.h"
#include "proxy/Logger.h"
#include "proxy/WorkerThread.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace proxy {

// The collector thread: every Interval minutes it fetches the mail of every local user's
// remote entries, keeps what the filters accept in the user's mailbox and deletes on the
// server what it stored or the filters rejected.
//
// No mail is lost: a message is deleted on its server (DELE, committed by QUIT) only after
// the filters rejected it or its file is in the mailbox (written, flushed, renamed). A
// message accepted but not stored (mailbox locked, RETR refused, Store failed) stays on the
// server for the next run, and an error that ends a connection closes it without QUIT, so
// the server deletes nothing of that connection.
//
// Duplicates after a crash are kept out by a CollectorRecord per local mailbox and remote
// account in settings.stateDir: the UIDL ids of a window are written through to it as
// pending, with their file names, before the files are named, and as stored before the
// DELEs; a later connection deletes a recorded message without fetching or storing it
// again when it is stored, or pending with its named file in the mailbox; after a QUIT the
// server accepted, the ids it deleted are dropped. A crash can thus duplicate only a
// pending message whose file the mail client took before the next connection, or any
// message of a server that refuses UIDL (no record then).
//
// Stopping is prompt: the stop request is looked at between entries and messages and by
// every wait for a server (a connect under way included) or a mailbox, so a run ends within
// about a second (a host name lookup is not cut short).
//
// Entries go a few at once (CollectorSettings::concurrentEntries), each over its own
// connection on a worker thread of the run and within its own deadline, so that one slow or
// stalled server holds only its own entry; the entries of one remote account go one after
// another on one worker. Each entry's log lines keep their order; the lines of entries that
// run at once interleave, told apart by their thread ids.
//
// Threads: a run copies the entries it needs from the users list under the list's read lock
// and releases it before it talks to any server. The connection list is read without a lock
// (the main thread changes it only before the collector starts and after it ended). The
// filter and its tables belong to the collector's run while it runs: its workers take turns
// with it under one lock, and nothing else may use them between start() and the end of
// terminateAndWait(). setInterval may be called from any thread.
class TMailCollector : public WorkerThread {
public:
    // What a run did; it decides the pause before the next one.
    struct RunResult {
        int failedEntries = 0;  // entries an error ended
        int messagesMoved = 0;  // messages stored or dropped, and deleted on their servers
        bool stopped = false;   // the stop request ended the run early
    };

    TMailCollector(TLocalUsers &users, collections::TConnections &connections, filter::ProxyFilter &filter,
                   TLogger &logger, const CollectorSettings &settings);
    ~TMailCollector() override;

    // Minutes between two runs; 0 runs them back to back (with the pauses of the settings).
    // Applies from the next wait on.
    void setInterval(int minutes) { m_intervalMinutes.store(minutes); }
    int interval() const { return m_intervalMinutes.load(); }

    // Sets the stop signal (the thread leaves at once when waiting, and a run going on ends
    // early) and waits until the thread has ended.
    void terminateAndWait();
    bool stopRequested() const { return m_stopRequested.load(); }

    // One collection run on the calling thread (the thread's loop calls the same).
    RunResult runOnce();
    // The wait after a run with that result: the interval, but never less than the pause
    // the settings give for such a run.
    qint64 pauseAfterMs(const RunResult &run) const;

protected:
    // Removes the spool files an earlier run left, then runs every interval until stopped.
    void run() override;
    void runFailed(const QString &reason) override;

private:
    void sweepLeftSpoolFiles();
    QList<CollectorEntry> snapshotEntries() const;
    CollectorSession::HeaderDecision verdict(const QString &header);
    bool waitForStop(qint64 milliseconds);

    TLocalUsers &m_users;
    collections::TConnections &m_connections;
    filter::ProxyFilter &m_filter;
    TLogger &m_logger;
    CollectorSettings m_settings;
    std::atomic<int> m_intervalMinutes{1};
    // Taken by each session's call of the filter: the filter and its tables are not shared.
    std::mutex m_filterMutex;

    // The stop signal. Nothing but the atomic flag passes between the threads through it, so
    // no data rests on the timed wait's hand-over, which ThreadSanitizer does not follow
    // (neither Qt's nor, with GCC 12, the standard library's).
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace proxy
