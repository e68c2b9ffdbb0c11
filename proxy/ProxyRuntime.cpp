/*
 * Builds and tears down the proxy's long-lived objects around one data folder. start() opens the
 * filter tables and builds the filters on them, loads the collections, creates the logger and
 * routes both notice handlers into it, then reads the settings file and reports unreadable
 * passwords. It also loads the TLS identity, creates the POP3 server, starts the collector under a
 * folder-wide lock and only then binds the server. shutdown() runs the reverse: the server goes
 * first, then the collector is stopped and joined, then each collection and the filter tables are
 * saved one at a time. applySettings() rewrites the file and rebinds the server only when it has
 * to.
 */
#include "proxy/ProxyRuntime.h"

#include "proxy/Pop3ServerTls.h"
#include "platform/os/OpenFileLimit.h"

#include <QDir>
#include <cstdio>
#include <shared_mutex>

namespace proxy {

// The tables are tied to the data folder and set to write their changes only at exit, which
// matches the saveModified() call at the end of shutdown(); start() opens them.
ProxyRuntime::ProxyRuntime(const QString &dataDir, bool echoLog)
    : m_dataDir(dataDir),
      m_tables(dataDir, filter::Program::Proxy, filter::WriteMode::AtExit),
      m_data(dataDir),
      m_echoLog(echoLog)
{
}

ProxyRuntime::~ProxyRuntime()
{
    // shutdown() returns at once when start() never ran or shutdown() already ran, so an explicit
    // earlier call is not repeated here.
    shutdown();
}

Pop3ServerSettings ProxyRuntime::serverSettings(const ProxySettings &settings) const
{
    Pop3ServerSettings s;
    // Seconds become milliseconds in an int; with the ranges load() accepts, the longest
    // IdleTimeout of 86400 s gives 86,400,000 ms, well inside int.
    s.idleTimeoutMs = settings.idleTimeoutSeconds * 1000;
    s.maxLineBytes = settings.maxLineBytes;
    s.maxConnections = settings.maxConnections;
    s.mailBoxLockWaitMs = settings.lockWaitSeconds * 1000;
    // The identity read once at start is copied in on every call, so applySettings never changes
    // what STLS offers.
    s.tls = m_tls;
    s.requireTls = settings.requireTls != 0;
    return s;
}

// A certificate that cannot be used leaves the server without STLS, never without service.
void ProxyRuntime::loadTlsIdentity()
{
    const auto logTls = [this](LogKind kind, const QString &text) {
        m_logger->Log(kind, LogSource::Pop3, {text}, QStringLiteral("%s"));
    };
    const QString &certificate = m_settings.certificateFile;
    const QString &key = m_settings.keyFile;
    // Both paths empty means no STLS and nothing is logged here; exactly one set is an error, and
    // m_tls is then never assigned.
    if (!certificate.isEmpty() || !key.isEmpty()) {
        if (certificate.isEmpty() || key.isEmpty()) {
            logTls(LogKind::Error, QStringLiteral("STLS is off: CertificateFile and KeyFile of [POP3] in %1 must "
                                                  "both be set").arg(QString::fromLatin1(ProxySettings::FileName)));
        } else {
            const QDir data(m_dataDir);
            // Relative paths are resolved against the data folder; an absolute path passes through
            // absoluteFilePath unchanged.
            const Pop3TlsLoad loaded = loadPop3TlsIdentity(data.absoluteFilePath(certificate), data.absoluteFilePath(key));
            for (const QString &warning : loaded.warnings)
                logTls(LogKind::Warning, QStringLiteral("STLS: ") + warning);
            // Warnings are logged even when loading fails; on success the first certificate of the
            // chain is named in the log with its expiry date.
            m_tls = loaded.identity;
            if (m_tls.isNull())
                logTls(LogKind::Error, QStringLiteral("STLS is off: ") + loaded.error);
            else
                logTls(LogKind::Info, QStringLiteral("STLS offered with the certificate of %1, valid until %2")
                                          .arg(m_tls.certificateChain.first().subjectDisplayName(),
                                               m_tls.certificateChain.first().expiryDate().toString(Qt::ISODate)));
        }
    }
    // Checked whether or not files were configured: RequireTLS without STLS shuts every client
    // out, so it is logged as an error, but the server still starts.
    if (m_settings.requireTls != 0 && m_tls.isNull())
        logTls(LogKind::Error, QStringLiteral("RequireTLS is set in [POP3] but STLS is off: no mail client can log in"));
}

void ProxyRuntime::start()
{
    // Order matters: the filter is built on the tables and the proxy filter on both, and the
    // logger must exist before any step below that logs.
    m_tables.open();
    m_filter = std::make_unique<filter::TFilter>(m_tables);
    m_proxyFilter = std::make_unique<filter::ProxyFilter>(m_tables, *m_filter);
    m_data.load();
    m_logger = std::make_unique<TLogger>(m_dataDir);
    m_logger->setEchoToStderr(m_echoLog);
    // A logger that cannot write is reported straight on stderr, since the log itself cannot carry
    // the message.
    if (!m_logger->isWriting())
        std::fprintf(stderr, "postwick: the log is not written: %s\n", qUtf8Printable(m_logger->notWritingReason()));
    // Also called on the collector thread when a run re-reads the files; the logger locks.
    m_tables.setNoticeHandler([this](const QString &notice) {
        m_logger->Log(LogKind::Warning, LogSource::Mpop, {notice}, QStringLiteral("%s"));
    });
    // A collection file set aside, or users.mfd unreadable on a later check.
    m_data.setNoticeHandler([this](const QString &notice) {
        m_logger->Log(LogKind::Error, LogSource(0), {notice}, QStringLiteral("%s"));
    });

    QStringList settingsWarnings;
    // Read only after the logger exists, so the warnings the file produces can be logged.
    m_settings = ProxySettings::load(m_dataDir, &settingsWarnings);
    // qint64 first: the largest accepted MaxSizeMB, 4000, times 1024 × 1024 is 4,194,304,000,
    // which is past the int range.
    m_logger->setRotation(qint64(m_settings.logMaxSizeMB) * 1024 * 1024, m_settings.logKeptFiles);
    for (const QString &warning : std::as_const(settingsWarnings))
        m_logger->Log(LogKind::Warning, LogSource(0), {warning}, QStringLiteral("%s"));
    logUnreadablePasswords();
    loadTlsIdentity();
    // The server works on the loaded users and logs through the logger, so both must already
    // exist; its settings are given before it is bound.
    m_server = std::make_unique<TPOP3Server>(m_data.users, *m_logger);
    m_server->setSettings(serverSettings(m_settings));

    // The collector starts before the bind, so mail is still collected when the port cannot be
    // taken; m_started is set first, so shutdown() still ends what was built if bindAndActivate
    // throws.
    startCollector();
    m_started = true;

    bindAndActivate();
}

// One collector per data folder: a second program on the same folder would fetch the same
// entries at once and sweep the spool files of the first one's windows.
void ProxyRuntime::startCollector()
{
    CollectorSettings collectorSettings;
    collectorSettings.remoteTimeoutMs = m_settings.remoteTimeoutSeconds * 1000;
    collectorSettings.greetingTimeoutMs = m_settings.greetingTimeoutSeconds * 1000;
    collectorSettings.answerDeadlineMs = m_settings.answerDeadlineSeconds * 1000;
    collectorSettings.mailBoxLockWaitMs = m_settings.lockWaitSeconds * 1000;
    collectorSettings.entryDeadlineMs = m_settings.entryDeadlineSeconds * 1000;
    collectorSettings.concurrentEntries = m_settings.concurrentEntries;
    collectorSettings.openSpoolFiles = m_settings.openSpoolFiles;
    // Collector state lives in a Collector subfolder of the data folder, made if missing; the lock
    // file inside it marks the folder as taken.
    collectorSettings.stateDir = QDir(m_dataDir).filePath(QStringLiteral("Collector"));
    collectorSettings.dataFolder = m_dataDir;
    QDir().mkpath(collectorSettings.stateDir);
    const QString lockFile = QDir(collectorSettings.stateDir).filePath(QStringLiteral(".collector.lock"));
    m_collectorLock = std::make_unique<os::NamedLock>(lockFile);
    // When tryLock(0) fails, the lock object is dropped and no collector is made, so collector()
    // returns null for the rest of the run.
    if (!m_collectorLock->tryLock(0)) {
        m_collectorLock.reset();
        m_logger->Log(LogKind::Error, LogSource::Mpop, {QDir::toNativeSeparators(m_dataDir)},
                      QStringLiteral("Another postwick collects the mail of the data folder %s: this one collects none"));
        return;
    }
    // A window keeps its spool files open, and the POP3 server a socket per mail client.
    os::raiseOpenFileLimit();
    m_collector = std::make_unique<TMailCollector>(m_data.users, m_data.connections, *m_proxyFilter, *m_logger,
                                                   collectorSettings);
    m_collector->setInterval(m_settings.intervalMinutes);
    m_collector->start();
}

void ProxyRuntime::logUnreadablePasswords()
{
    // A shared lock suffices: the users are only read here, and each unreadable password is
    // reported, never changed.
    const std::shared_lock lock(m_data.users.lock());
    for (int i = 0; i < m_data.users.Count(); ++i) {
        const TLocalUser *user = m_data.users.Items(i);
        if (user->PasswordUnreadable())
            m_logger->Log(LogKind::Error, LogSource::Pop3, {user->MailBoxName(), user->PasswordProblem()},
                          QStringLiteral("The stored password of mailbox <%s> cannot be read (%s): nobody can "
                                         "log in to it until a new password is set"));
        for (int j = 0; j < user->Entries.Count(); ++j) {
            const TAccount *entry = user->Entries.Items(j);
            if (entry->PasswordUnreadable())
                m_logger->Log(LogKind::Error, LogSource::Mpop,
                              {entry->LoginName, entry->ServerName, user->MailBoxName(), entry->PasswordProblem()},
                              QStringLiteral("The stored password of pop3://%s@%s of mailbox <%s> cannot be read "
                                             "(%s): set a new password for the entry"));
        }
    }
}

void ProxyRuntime::bindAndActivate()
{
    // The cast keeps the value, because load() accepts only ports from 1 to 65535.
    m_server->SetBinding(m_settings.interface, quint16(m_settings.port));
    try {
        m_server->Activate();
    } catch (const Pop3ServerError &error) {
        const QString advice = QStringLiteral("The POP3 server's port is set in Options, or as Port in [POP3] of %1")
                                   .arg(QDir(m_dataDir).filePath(QString::fromLatin1(ProxySettings::FileName)));
        m_logger->Log(LogKind::Error, LogSource::Pop3, {advice}, QStringLiteral("%s"));
        throw Pop3ServerError(std::string(error.what()) + ". " + advice.toStdString());
    }
}

void ProxyRuntime::applySettings(const ProxySettings &settings)
{
    // Rebinding ends every open POP3 connection, so it is done only for a new binding, or
    // to try again when the server could not listen.
    const bool rebind = !m_server->Active() || settings.interface != m_settings.interface
                        || settings.port != m_settings.port;
    m_settings = settings;
    // Saved before any rebind, so a bind that throws still leaves the new values on disk.
    m_settings.save(m_dataDir);
    if (m_collector)
        m_collector->setInterval(m_settings.intervalMinutes);
    m_server->setSettings(serverSettings(m_settings));
    if (!rebind)
        return;
    m_server->Deactivate();
    bindAndActivate();
}

void ProxyRuntime::shutdown()
{
    if (!m_started)
        return;
    m_started = false;
    // The server goes first, ending every POP3 connection; the collector is joined before its lock
    // is released, so another program can take over collecting only once this one has stopped.
    m_server.reset();
    if (m_collector)
        m_collector->terminateAndWait();
    m_collector.reset();
    m_collectorLock.reset();
    // Each save runs separately: a throw from one is reported and the next still runs.
    saveAtExit([this] { m_data.saveUsers(); });
    saveAtExit([this] { m_data.accounts.SaveToFile(m_data.path(ProxyData::AccountsFile)); });
    saveAtExit([this] { m_data.connections.SaveToFile(m_data.path(ProxyData::ConnectionsFile)); });
    saveAtExit([this] { m_tables.saveModified(); });
}

// A file that cannot be written now (its lock held, a link put in its place) costs only
// what was to be saved in it, and is said: the end goes on.
void ProxyRuntime::saveAtExit(const std::function<void()> &save)
{
    // Only std::exception is caught; each failure is reported both in the log and on stderr.
    try {
        save();
    } catch (const std::exception &error) {
        m_logger->Log(LogKind::Error, LogSource(0), {QString::fromUtf8(error.what())},
                      QStringLiteral("Not saved at the end: %s"));
        std::fprintf(stderr, "postwick: not saved at the end: %s\n", error.what());
    }
}

} // namespace proxy
