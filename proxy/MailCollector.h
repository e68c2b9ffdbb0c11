#pragma once

#include "collections/Connections.h"
#include "filter/ProxyFilter.h"
#include "proxy/Accounts.h"
#include "proxy/Logger.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace proxy {

struct CollectorSettings {
    // How long a remote POP3 server may keep the collector waiting, per connect and per read.
    int remoteTimeoutMs = 120 * 1000;
    // How long storing a message waits for a mailbox that a local client holds.
    int mailBoxLockWaitMs = TMailBox::LockTimeoutMs;
    // Folder for the collector's own records (the ids of messages stored but not yet
    // deleted on their server); created when needed.
    QString stateDir;
};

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
// Duplicates after a crash are bounded by a CollectorRecord per local mailbox and remote
// account in settings.stateDir: the UIDL id of each stored message is written through to
// it before its DELE; a later connection deletes a recorded message without fetching or
// storing it again; after a QUIT the server accepted, the ids it deleted are dropped. A
// crash can thus duplicate only a message stored in the instant between its file's rename
// and the record's write, or any message of a server that refuses UIDL (no record then).
//
// Threads: the users list is read under its lock for reading for the whole of a run; the
// connection list is read without a lock (the main thread changes it only before the
// collector starts and after it ended). setInterval may be called from any thread.
class TMailCollector : public QThread {
    Q_OBJECT
public:
    TMailCollector(TLocalUsers &users, collections::TConnections &connections, filter::ProxyFilter &filter,
                   TLogger &logger, const CollectorSettings &settings, QObject *parent = nullptr);
    ~TMailCollector() override;

    // Minutes between two runs; 0 runs them back to back. Applies from the next wait on.
    void setInterval(int minutes) { m_intervalMinutes.store(minutes); }
    int interval() const { return m_intervalMinutes.load(); }

    // Sets the stop signal (the thread leaves at once when waiting, after the current run
    // otherwise) and waits until the thread has ended.
    void terminateAndWait();

    // One collection run on the calling thread (the thread's loop calls the same).
    void runOnce();

protected:
    void run() override;

private:
    bool waitForStop(int minutes);

    TLocalUsers &m_users;
    collections::TConnections &m_connections;
    filter::ProxyFilter &m_filter;
    TLogger &m_logger;
    CollectorSettings m_settings;
    std::atomic<int> m_intervalMinutes{1};

    QMutex m_stopMutex;
    QWaitCondition m_stopSignal;
    bool m_stopRequested = false;
};

} // namespace proxy
