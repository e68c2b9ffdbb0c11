#pragma once

#include "bench/proxy/PostwickProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace testsupport {
class DovecotServer;
}

namespace bench {

// Delivers the messages to the remote user's maildir and logs in once, so that Dovecot moves
// the new mail and builds its index before a collection: every collector then meets the same
// server state. Throws std::runtime_error when Dovecot does not list them all.
void fillRemoteMailbox(testsupport::DovecotServer &dovecot, const QString &user, const QString &password,
                       const QList<QByteArray> &messages);

// One collection by `postwick --headless` ([MultiPOP] Interval=0) of one remote entry into the
// mailbox "collected", followed in its log from "Collecting mail..." to "Collecting mail
// complete". Every wait throws std::runtime_error when it does not end within its time-out.
class CollectionRun {
public:
    CollectionRun(const QString &program, quint16 port, const QString &login, const QString &password);

    // Launches the program and waits for the collection to begin.
    void start(int timeoutMsecs);
    // Waits for the collection to end; answers the seconds since it began.
    double waitUntilComplete(int timeoutMsecs);
    // Seconds since the program was launched.
    double secondsSinceLaunch() const { return double(m_sinceLaunch.nsecsElapsed()) / 1e9; }

    PostwickProcess &process() { return m_postwick; }
    const QString &folder() const { return m_folder; }

private:
    PostwickProcess m_postwick;
    QString m_folder;
    LogFollower m_log;
    QElapsedTimer m_sinceLaunch;
    QElapsedTimer m_run;
};

} // namespace bench
