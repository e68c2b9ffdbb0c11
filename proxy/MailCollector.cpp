#include "proxy/MailCollector.h"

#include "proxy/MessageSpool.h"

#include <QHash>

#include <algorithm>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace proxy {

namespace {

constexpr qint64 MsPerMinute = 60 * 1000;

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Runs a step around a run whose failure is logged and must not stop the collector.
template <class Step>
void logFailure(TLogger &logger, const QString &format, Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        logger.Log(LogKind::Error, LogSource::Mpop, {errorText(e)}, format);
    } catch (...) {
        logger.Log(LogKind::Error, LogSource::Mpop, {QStringLiteral("Unknown error")}, format);
    }
}

// The entries in groups of one remote account each (server, port and login), in the order
// of their first entries: a POP3 server lets one connection at a time into a maildrop, so
// the entries of a group go one after another and the first one empties it.
QList<QList<CollectorEntry>> byRemoteAccount(const QList<CollectorEntry> &entries)
{
    QList<QList<CollectorEntry>> groups;
    QHash<QString, qsizetype> groupOf;
    for (const CollectorEntry &entry : entries) {
        const QString key = entry.serverName.toLower() + QLatin1Char('\n') + QString::number(entry.serverPort)
            + QLatin1Char('\n') + entry.loginName;
        const auto found = groupOf.constFind(key);
        if (found != groupOf.cend()) {
            groups[*found].append(entry);
            continue;
        }
        groupOf.insert(key, groups.size());
        groups.append({entry});
    }
    return groups;
}

// Runs work on `workers` threads at once, this one among them, and waits for them all. When
// the system gives no more threads, fewer do the work.
template <class Work>
void runOnThreads(qsizetype workers, Work work)
{
    std::vector<std::thread> others;
    try {
        for (qsizetype i = 1; i < workers; ++i)
            others.emplace_back(work);
    } catch (const std::system_error &) {
    }
    work();
    for (std::thread &thread : others)
        thread.join();
}

} // namespace

TMailCollector::TMailCollector(TLocalUsers &users, collections::TConnections &connections,
                               filter::ProxyFilter &filter, TLogger &logger, const CollectorSettings &settings)
    : m_users(users)
    , m_connections(connections)
    , m_filter(filter)
    , m_logger(logger)
    , m_settings(settings)
{
}

TMailCollector::~TMailCollector()
{
    terminateAndWait();
}

void TMailCollector::terminateAndWait()
{
    {
        const std::lock_guard locker(m_stopMutex);
        m_stopRequested = true;
    }
    m_stopSignal.notify_all();
    wait();
}

// Answers whether the stop signal came; waits for it up to the given time.
bool TMailCollector::waitForStop(qint64 milliseconds)
{
    std::unique_lock locker(m_stopMutex);
    m_stopSignal.wait_for(locker, std::chrono::milliseconds(std::max<qint64>(milliseconds, 0)),
                          [this] { return m_stopRequested.load(); });
    return m_stopRequested;
}

qint64 TMailCollector::pauseAfterMs(const RunResult &run) const
{
    int pauseMs = m_settings.minPauseMs;
    if (run.messagesMoved == 0)
        pauseMs = run.failedEntries > 0 ? m_settings.failedPauseMs : m_settings.idlePauseMs;
    return std::max(std::max(interval(), 0) * MsPerMinute, qint64(pauseMs));
}

void TMailCollector::run()
{
    // Nothing dials, so the connections' progress reports have no one to tell.
    m_connections.SetProgressCallback([](quint32, quint32, quint32, quint32) {});
    sweepLeftSpoolFiles();
    m_logger.Log(LogKind::Info, LogSource::Mpop, {}, QStringLiteral("Started and ready to serve"));
    try {
        // The first run follows one interval after the start.
        qint64 waitMs = std::max(interval(), 0) * MsPerMinute;
        while (!waitForStop(waitMs))
            waitMs = pauseAfterMs(runOnce());
    } catch (const std::exception &e) {
        m_logger.Log(LogKind::Error, LogSource::Mpop, {errorText(e)}, QStringLiteral("%s"));
    } catch (...) {
        m_logger.Log(LogKind::Error, LogSource::Mpop, {}, QStringLiteral("Unknown error"));
    }
    m_logger.Log(LogKind::Info, LogSource::Mpop, {}, QStringLiteral("Mail collector terminated due TERM signal"));
}

// A collector killed in a window leaves the spool files of that window behind.
void TMailCollector::sweepLeftSpoolFiles()
{
    QList<std::pair<QString, QString>> boxes;
    {
        const std::shared_lock usersLocker(m_users.lock());
        for (int u = 0; u < m_users.Count(); ++u)
            boxes.append({m_users.Items(u)->MailBoxName(), m_users.Items(u)->MailBox->Path()});
    }
    for (const auto &[name, folder] : std::as_const(boxes)) {
        if (const int removed = folder.isEmpty() ? 0 : removeLeftSpoolFiles(folder))
            m_logger.Log(LogKind::Warning, LogSource::Mpop, {qint64(removed), name},
                         QStringLiteral("removed %d spool files that an earlier run left in <%s> mailbox"));
    }
}

// The users list is read only here, under its lock, and never while a server is waited for.
QList<CollectorEntry> TMailCollector::snapshotEntries() const
{
    QList<CollectorEntry> entries;
    const std::shared_lock usersLocker(m_users.lock());
    for (int u = 0; u < m_users.Count(); ++u) {
        const TLocalUser &user = *m_users.Items(u);
        for (int e = 0; e < user.Entries.Count(); ++e) {
            const TAccount &entry = *user.Entries.Items(e);
            // "Enable this entry" unticked: the user has switched the entry off.
            if (!entry.Enabled || !m_connections.FindByName(entry.ConnectionName))
                continue;
            // Logging in with the empty password that stands in for it would only fail at the
            // server, every run.
            if (entry.PasswordUnreadable()) {
                m_logger.Log(LogKind::Warning, LogSource::Mpop,
                             {entry.LoginName, entry.ServerName, user.MailBoxName()},
                             QStringLiteral("entry %s@%s of <%s> skipped: its password cannot be read, set it again"));
                continue;
            }
            entries.append(collectorEntry(user, entry));
        }
    }
    return entries;
}

// The filter is one for all sessions; they take turns with it.
CollectorSession::HeaderDecision TMailCollector::verdict(const QString &header)
{
    const std::lock_guard locker(m_filterMutex);
    if (m_filter.AcceptHeader(header))
        return {std::nullopt, m_filter.keepNotice()};
    return {m_filter.dropReason(), {}};
}

void TMailCollector::runFailed(const QString &reason)
{
    m_logger.Log(LogKind::Error, LogSource::Mpop, {reason}, QStringLiteral("Mail collector ended by an error: %s"));
}

TMailCollector::RunResult TMailCollector::runOnce()
{
    logFailure(m_logger, QStringLiteral("cannot re-read the filter files: %s"), [this] { m_filter.beginRun(); });
    m_logger.Log(LogKind::Info, LogSource::Mpop, {}, QStringLiteral("Collecting mail..."));
    RunResult result;
    std::mutex resultMutex;
    const QList<QList<CollectorEntry>> groups = byRemoteAccount(snapshotEntries());
    std::atomic<qsizetype> nextGroup{0};
    const CollectorSession::StopRequest stop = [this] { return stopRequested(); };
    const CollectorSession::HeaderVerdict judge = [this](const QString &header) { return verdict(header); };
    // Each worker takes the next group until none is left, so a slow server holds one
    // worker and the others go on with the rest.
    const auto collectGroups = [&] {
        for (qsizetype group; (group = nextGroup++) < groups.size();) {
            for (const CollectorEntry &entry : groups[group]) {
                if (stopRequested()) {
                    const std::lock_guard locker(resultMutex);
                    result.stopped = true;
                    return;
                }
                CollectorSession::Result session;
                logFailure(m_logger, QStringLiteral("%s"), [&] {
                    session = CollectorSession(entry, judge, m_logger, m_settings, stop).collect();
                });
                const std::lock_guard locker(resultMutex);
                result.failedEntries += session.failed ? 1 : 0;
                result.messagesMoved += session.messagesMoved;
                result.stopped = result.stopped || session.stopped;
            }
        }
    };
    runOnThreads(std::clamp<qsizetype>(groups.size(), 1, qMax(m_settings.concurrentEntries, 1)), collectGroups);
    m_logger.Log(LogKind::Info, LogSource::Mpop, {},
                 result.stopped ? QStringLiteral("Collecting mail stopped") : QStringLiteral("Collecting mail complete"));
    logFailure(m_logger, QStringLiteral("cannot write the filter hit counters: %s"), [this] { m_filter.endRun(); });
    return result;
}

} // namespace proxy
