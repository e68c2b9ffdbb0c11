#include "proxy/CollectorSession.h"

#include "filter/HeaderToClassify.h"
#include "proxy/CollectorLogin.h"
#include "platform/os/DurableBatch.h"
#include "proxy/MessageSpool.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace proxy {

namespace {

constexpr int HighestTcpPort = 65535;
// Answers kept in memory (a header, the UIDL listing) stop here; a message is streamed to
// disk whatever its size.
constexpr qsizetype MaxKeptAnswerBytes = qsizetype(16) * 1024 * 1024;
// A wait for the mailbox lock looks at the stop request this often.
constexpr int LockSliceMs = 100;
// What a header is expected to bring, for the bytes in flight of a TOP batch.
constexpr qint64 ExpectedHeaderBytes = 4 * 1024;

net::Pop3Settings clientSettings(const CollectorEntry &entry, const CollectorSettings &settings,
                                 const CollectorSession::StopRequest &stop)
{
    net::Pop3Settings client;
    client.security = entry.security;
    client.connection.pinnedSha256 = entry.pinnedSha256;
    client.connection.connectTimeoutMsecs = settings.remoteTimeoutMs;
    client.connection.readTimeoutMsecs = settings.remoteTimeoutMs;
    client.connection.greetingTimeoutMsecs = settings.greetingTimeoutMs;
    client.connection.answerDeadlineMsecs = settings.answerDeadlineMs;
    client.connection.stopRequested = stop;
    client.maxAnswerBytes = MaxKeptAnswerBytes;
    return client;
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}


// A message file shorter than its text (the disk filled up under a write that still
// reported success) is no stored message: it goes, and the message stays on its server.
void checkStoredWhole(const TMailBox &box, const QString &name, qint64 expectedBytes)
{
    const QString path = box.Path() + name;
    if (QFileInfo(path).size() == expectedBytes)
        return;
    QFile::remove(path);
    throw MailBoxError(QStringLiteral("the message file %1 was not written whole").arg(path).toStdString());
}

// Holds a taken mailbox lock until the scope ends, whatever way it ends.
class TakenMailBoxLock {
public:
    explicit TakenMailBoxLock(TMailBox &box) : m_box(box) {}
    ~TakenMailBoxLock() { m_box.Unlock(); }
    TakenMailBoxLock(const TakenMailBoxLock &) = delete;
    TakenMailBoxLock &operator=(const TakenMailBoxLock &) = delete;

private:
    TMailBox &m_box;
};

} // namespace

CollectorSession::CollectorSession(const CollectorEntry &entry, filter::ProxyFilter &filter, TLogger &logger,
                                   const CollectorSettings &settings, const StopRequest &stopRequested)
    : m_entry(entry)
    , m_filter(filter)
    , m_logger(logger)
    , m_settings(settings)
    , m_stopRequested(stopRequested)
    , m_client(clientSettings(entry, settings, stopRequested))
    , m_record(settings.stateDir, entry.mailBoxName, entry.serverName, entry.serverPort, entry.loginName)
{
}

// One message of a window and what became of it so far; its log lines wait in `log`.
struct CollectorSession::Message {
    enum class Fate {
        StoredEarlier,  // an earlier connection stored it: delete it
        Rejected,       // the filters dropped it: delete it
        Fetch,          // to be fetched and stored
        Fetched,        // whole in its spool file
        Stored,         // in the mailbox, on disk: delete it
        Stays,          // not stored: it stays on the server
    };

    int number = 0;
    QByteArray uid;
    Fate fate = Fate::Fetch;
    std::optional<QString> header;
    QString dropReason;
    std::unique_ptr<MessageSpool> spool;
    QStringList log;
};

CollectorSession::Result CollectorSession::collect()
{
    info({m_entry.loginName, m_entry.serverName, qint64(m_entry.serverPort)},
         QStringLiteral("connecting to pop3://%s@%s:%d..."));
    try {
        connectAndLogIn();
        // The capabilities read before the login serve, unless none were asked for then.
        const bool pipelining = m_client.capabilities().pipelining() || m_client.capa().pipelining();
        m_pipeline = std::make_unique<net::Pop3Pipeline>(m_client, pipelining);
        info({}, QStringLiteral("retrieving number of messages..."));
        const int count = messageCount();
        info({qint64(count)}, QStringLiteral("%d messages on server"));
        readSizes(count);
        readUids(count);
        for (int first = 1; first <= count;) {
            if (m_stopRequested()) {
                warn({qint64(first), qint64(count)}, QStringLiteral("stopping: messages %d to %d stay on server"));
                m_result.stopped = true;
                break;
            }
            const int last = windowEnd(first, count);
            collectWindow(first, last);
            first = last + 1;
        }
        m_client.quit();
        forgetDeleted(count);
    } catch (const net::NetError &e) {
        if (e.kind() == net::NetError::Kind::Stopped) {
            warn({errorText(e)}, QStringLiteral("%s"));
            m_result.stopped = true;
        } else {
            fail({errorText(e)}, QStringLiteral("%s"));
        }
    } catch (const std::exception &e) {
        fail({errorText(e)}, QStringLiteral("%s"));
    } catch (...) {
        fail({}, QStringLiteral("Unknown error"));
    }
    m_client.disconnect();
    return m_result;
}

void CollectorSession::fail(const LogArgs &args, const QString &format)
{
    error(args, format);
    m_result.failed = true;
}

void CollectorSession::connectAndLogIn()
{
    const int port = m_entry.serverPort;
    if (port < 1 || port > HighestTcpPort)
        throw std::invalid_argument(QStringLiteral("%1 is not a TCP port").arg(port).toStdString());
    if (!m_entry.settingsProblem.isEmpty())
        throw std::invalid_argument(m_entry.settingsProblem.toStdString());
    const QByteArray token = m_entry.login == CollectorEntry::Login::OAuth2
        ? collectorAccessToken(m_entry, m_settings.dataFolder, m_stopRequested)
        : QByteArray();
    m_client.connectToServer(m_entry.serverName, quint16(port));
    if (m_entry.security == net::Security::Auto && !m_client.isEncrypted())
        warn({m_entry.serverName, qint64(port)},
             QStringLiteral("%s:%d offers no TLS: the login and the mail travel unencrypted"));
    logInEntry(m_client, m_entry, token);
}

int CollectorSession::messageCount()
{
    const qint64 count = m_client.stat().count;
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// The sizes bound the windows and the bytes in flight; a server that refuses LIST is
// fetched with windows bounded by their count alone.
void CollectorSession::readSizes(int count)
{
    if (count == 0)
        return;
    try {
        for (const net::Pop3MessageSize &size : m_client.list())
            m_sizes.insert(size.number, size.sizeBytes);
    } catch (const net::Pop3Error &) {
        if (!m_client.isConnected())
            throw;
        m_sizes.clear();
    }
}

// Learns the messages' ids and the record of those stored before. A server that refuses
// UIDL, or answers it with a listing that cannot be read, is fetched without the record.
void CollectorSession::readUids(int count)
{
    if (count == 0 || !m_record.enabled())
        return;
    QList<net::Pop3MessageUid> listing;
    try {
        listing = m_client.uidl();
    } catch (const net::Pop3Error &e) {
        if (!m_client.isConnected())
            throw;
        if (e.kind() != net::NetError::Kind::Refused)
            warn({errorText(e)}, QStringLiteral("cannot use the server's message ids: %s"));
        return;
    }
    QHash<QByteArray, int> messagesPerUid;
    for (const net::Pop3MessageUid &message : std::as_const(listing)) {
        m_listedUids.insert(message.uid);
        ++messagesPerUid[message.uid];
    }
    for (const net::Pop3MessageUid &message : std::as_const(listing)) {
        if (messagesPerUid.value(message.uid) == 1)
            m_uids.insert(message.number, message.uid);
    }
    try {
        m_record.load();
    } catch (const CollectorRecordError &e) {
        error({errorText(e)}, QStringLiteral("%s"));
        return;
    }
    settleEarlierWindow();
    const QList<QByteArray> recorded = m_record.ids();
    m_storedEarlier = QSet<QByteArray>(recorded.cbegin(), recorded.cend());
    m_recordInUse = true;
}

// A window that a crash cut short left its ids pending: a message whose named file of its
// size is in the mailbox was stored; the others are fetched again. The folder is flushed
// first, since the crash may have come before the names were on disk.
void CollectorSession::settleEarlierWindow()
{
    const QString folder = m_entry.mailBox->Path();
    QSet<QByteArray> stored;
    for (const CollectorRecord::Pending &entry : m_record.pending()) {
        const QFileInfo file(folder + entry.fileName);
        if (file.isFile() && file.size() == entry.bytes)
            stored.insert(entry.uid);
    }
    QString why;
    if (!stored.isEmpty() && !os::syncFolder(folder, &why)) {
        warn({why}, QStringLiteral("messages of an earlier connection are fetched again: %s"));
        stored.clear();
    }
    try {
        m_record.settlePending(stored);
    } catch (const CollectorRecordError &e) {
        error({errorText(e)}, QStringLiteral("%s"));
    }
}

// The last message of the window that begins at `first`: at most the settings' count of
// them and bytes by their LIST sizes, but always one.
int CollectorSession::windowEnd(int first, int count) const
{
    int last = first;
    qint64 bytes = m_sizes.value(first);
    while (last < count && last - first + 1 < m_settings.windowMessages) {
        bytes += m_sizes.value(last + 1);
        if (bytes > m_settings.windowBytes)
            break;
        ++last;
    }
    return last;
}

void CollectorSession::collectWindow(int first, int last)
{
    Window window;
    try {
        readHeaders(window, first, last);
        applyFilters(window);
        fetchBodies(window);
    } catch (...) {
        // Whatever was fetched whole is kept; none of it is deleted on this connection.
        storeFetched(window);
        writeLog(window);
        throw;
    }
    storeFetched(window);
    deleteOnServer(window);
}

// TOP n 0 for every message of the window not stored before. A header that was not read
// (TOP refused, beyond the cap, no header line) is never a reason to delete a message: it
// is then fetched whole and kept. A broken connection ends the entry.
void CollectorSession::readHeaders(Window &window, int first, int last)
{
    window.resize(size_t(last - first + 1));
    QList<net::Pop3PipelineCommand> commands;
    QList<Message *> asked;
    for (int number = first; number <= last; ++number) {
        Message &message = window[size_t(number - first)];
        message.number = number;
        message.uid = m_uids.value(number);
        if (m_storedEarlier.contains(message.uid)) {
            message.fate = Message::Fate::StoredEarlier;
            note(message, LogKind::Info, {qint64(number), m_entry.mailBoxName},
                 QStringLiteral("message %d is already in <%s> mailbox"));
            continue;
        }
        note(message, LogKind::Info, {qint64(number)}, QStringLiteral("retrieving %d message header"));
        commands.append(net::Pop3PipelineCommand::top(number, 0, ExpectedHeaderBytes));
        asked.append(&message);
    }
    const net::Pop3PipelineResult result = m_pipeline->run(commands, [&](const net::Pop3PipelineAnswer &answer) {
        Message &message = *asked[answer.index];
        QString why = errorText(answer.error(commands[answer.index].line));
        if (answer.ok()) {
            const QString header = filter::headerToClassify(answer.lines).text;
            if (!header.isEmpty()) {
                message.header = header;
                return;
            }
            why = QStringLiteral("the server sent no header lines");
        }
        note(message, LogKind::Warning, {qint64(message.number), why},
             QStringLiteral("message %d header not read (%s): keeping it unfiltered"));
    });
    throwIfBroken(result);
}

void CollectorSession::applyFilters(Window &window)
{
    for (Message &message : window) {
        if (message.fate != Message::Fate::Fetch || !message.header)
            continue;
        const qint64 n = message.number;
        note(message, LogKind::Info, {n}, QStringLiteral("alpplying filters on %d message header"));
        if (!m_filter.AcceptHeader(*message.header)) {
            message.fate = Message::Fate::Rejected;
            message.dropReason = m_filter.dropReason();
            continue;
        }
        note(message, LogKind::Info, {n}, QStringLiteral("message %d ok, retrieving body"));
    }
}

// The accepted messages as sent (dot-stuffed lines kept), each streamed into a spool file
// in the mailbox folder. One whose spool cannot be written stays on the server; its answer
// is still read to its end so that the entry goes on. A broken connection ends the entry.
void CollectorSession::fetchBodies(Window &window)
{
    QList<net::Pop3PipelineCommand> commands;
    QList<Message *> asked;
    for (Message &message : window) {
        if (message.fate != Message::Fate::Fetch || !openSpool(message))
            continue;
        MessageSpool *spool = message.spool.get();
        commands.append(net::Pop3PipelineCommand::retr(message.number, m_sizes.value(message.number),
                                                       net::DotStuffing::Keep,
                                                       [spool](QByteArrayView piece) { spool->write(piece); }));
        asked.append(&message);
    }
    const net::Pop3PipelineResult result = m_pipeline->run(commands, [&](const net::Pop3PipelineAnswer &answer) {
        Message &message = *asked[answer.index];
        if (!answer.ok()) {
            note(message, LogKind::Error, {qint64(message.number), errorText(answer.error(commands[answer.index].line))},
                 QStringLiteral("error retrieving message %d: %s"));
            note(message, LogKind::Warning, {qint64(message.number)}, QStringLiteral("message %d stays on server"));
            message.fate = Message::Fate::Stays;
        } else if (!message.spool->finish()) {
            noteStoreError(message, message.spool->error());
        } else {
            message.fate = Message::Fate::Fetched;
        }
    });
    throwIfBroken(result);
}

bool CollectorSession::openSpool(Message &message)
{
    try {
        message.spool = std::make_unique<MessageSpool>(m_entry.mailBox->SpoolPath());
    } catch (const MailBoxError &e) {
        noteStoreError(message, errorText(e));
        return false;
    }
    if (message.spool->open())
        return true;
    noteStoreError(message, message.spool->error());
    return false;
}

// A batch that broke off ends the entry with its error (the window's lines are logged first).
void CollectorSession::throwIfBroken(const net::Pop3PipelineResult &result)
{
    if (!result.complete())
        throw *result.error;
}

// The fetched messages of the window become messages of the mailbox together, under one
// mailbox lock: their files flushed to disk in one batch, their ids recorded as pending with
// the names they are to get, named, the folder flushed once, and their ids recorded as
// stored, all before any DELE.
void CollectorSession::storeFetched(Window &window)
{
    QList<Message *> fetched;
    for (Message &message : window) {
        if (message.fate != Message::Fate::Fetched)
            continue;
        note(message, LogKind::Info, {qint64(message.number), m_entry.mailBoxName},
             QStringLiteral("putting message %d to <%s> mailbox"));
        fetched.append(&message);
    }
    if (fetched.isEmpty())
        return;
    if (!lockMailBox()) {
        for (Message *message : std::as_const(fetched))
            noteStoreError(*message, QStringLiteral("can't lock mailbox"));
        m_result.stopped = m_result.stopped || m_stopRequested();
        return;
    }
    TakenMailBoxLock taken(*m_entry.mailBox);
    adoptAll(fetched);
}

void CollectorSession::adoptAll(const QList<Message *> &fetched)
{
    if (!flushSpools(fetched))
        return;
    QStringList names;
    try {
        names = m_entry.mailBox->FreeNames(int(fetched.size()));
    } catch (const MailBoxError &e) {
        for (Message *message : fetched)
            noteStoreError(*message, errorText(e));
        return;
    }
    const std::optional<QString> recordError = recordPending(fetched, names);
    const QList<Message *> named = nameAll(fetched, names);
    // Until the folder is on disk the new names may not survive a crash: nothing is deleted.
    QString why;
    const bool durable = os::syncFolder(m_entry.mailBox->Path(), &why);
    reached(CollectorStep::FolderFlushed);
    for (Message *message : named) {
        if (!durable) {
            noteStoreError(*message, why);
            continue;
        }
        message->fate = Message::Fate::Stored;
        note(*message, LogKind::Info, {qint64(message->number), m_entry.mailBoxName},
             QStringLiteral("message %d is in <%s> mailbox"));
    }
    recordStored(fetched, recordError);
}

bool CollectorSession::flushSpools(const QList<Message *> &fetched)
{
    QList<int> handles;
    for (const Message *message : fetched)
        handles.append(message->spool->handle());
    QString why;
    if (!os::syncFilesTogether(handles, &why)) {
        for (Message *message : fetched)
            noteStoreError(*message, why);
        return false;
    }
    reached(CollectorStep::SpoolsFlushed);
    return true;
}

// One write, before any file is named: should the program die while they are named, the
// next connection finds out from the names which messages were stored. A record that
// cannot be written is no reason to keep the mail back; its error is answered.
std::optional<QString> CollectorSession::recordPending(const QList<Message *> &fetched, const QStringList &names)
{
    if (!m_recordInUse)
        return std::nullopt;
    QList<CollectorRecord::Pending> entries;
    for (qsizetype i = 0; i < fetched.size(); ++i)
        entries.append({fetched[i]->uid, names[i], fetched[i]->spool->bytesWritten()});
    try {
        m_record.addPending(entries);
    } catch (const CollectorRecordError &e) {
        return errorText(e);
    }
    reached(CollectorStep::PendingRecorded);
    return std::nullopt;
}

// The spool files take their names; answers those that were named whole.
QList<CollectorSession::Message *> CollectorSession::nameAll(const QList<Message *> &fetched, const QStringList &names)
{
    TMailBox &box = *m_entry.mailBox;
    QList<Message *> named;
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        Message &message = *fetched[i];
        message.spool->close();
        try {
            box.AdoptAs(message.spool->path(), names[i]);
            message.spool->adopted();
            checkStoredWhole(box, names[i], message.spool->bytesWritten());
            named.append(&message);
            reached(CollectorStep::MessageNamed);
        } catch (const MailBoxError &e) {
            noteStoreError(message, errorText(e));
        }
    }
    return named;
}

// Written through before the DELEs: should the program die before QUIT, the next
// connection deletes these messages without storing them again, whatever became of their
// files meanwhile. A record that cannot be written is logged after the last stored
// message's lines.
void CollectorSession::recordStored(const QList<Message *> &fetched, std::optional<QString> recordError)
{
    if (!m_recordInUse)
        return;
    QSet<QByteArray> stored;
    Message *last = fetched.last();
    for (Message *message : fetched) {
        if (message->fate == Message::Fate::Stored) {
            stored.insert(message->uid);
            last = message;
        }
    }
    try {
        m_record.settlePending(stored);
    } catch (const CollectorRecordError &e) {
        recordError = recordError.value_or(errorText(e));
    }
    if (recordError)
        note(*last, LogKind::Error, {*recordError}, QStringLiteral("%s"));
    else
        reached(CollectorStep::StoredRecorded);
}

void CollectorSession::reached(CollectorStep step)
{
    if (m_settings.stepReached)
        m_settings.stepReached(step);
}

// The DELEs of the window's stored and rejected messages and of those stored before. An
// error answer or a broken connection ends the entry at that message: the server deletes
// nothing of a connection without QUIT.
void CollectorSession::deleteOnServer(Window &window)
{
    QList<net::Pop3PipelineCommand> commands;
    QList<Message *> asked;
    for (Message &message : window) {
        if (message.fate == Message::Fate::Stored || message.fate == Message::Fate::Rejected
            || message.fate == Message::Fate::StoredEarlier) {
            commands.append(net::Pop3PipelineCommand::dele(message.number));
            asked.append(&message);
        }
    }
    std::optional<net::Pop3Error> refused;
    const net::Pop3PipelineResult result = m_pipeline->run(commands, [&](const net::Pop3PipelineAnswer &answer) {
        if (refused)
            return;
        Message &message = *asked[answer.index];
        note(message, LogKind::Info, {qint64(message.number)}, QStringLiteral("deleting message %d from server"));
        if (!answer.ok()) {
            refused = answer.error(commands[answer.index].line);
            return;
        }
        ++m_result.messagesMoved;
        reached(CollectorStep::DeleteAnswered);
        if (!message.uid.isEmpty())
            m_deletedUids.insert(message.uid);
        if (message.fate == Message::Fate::Rejected)
            note(message, LogKind::Info, {qint64(message.number), message.dropReason},
                 QStringLiteral("message %d dropped by %s"));
    });
    if (!refused && !result.complete() && result.answered < asked.size())
        note(*asked[result.answered], LogKind::Info, {qint64(asked[result.answered]->number)},
             QStringLiteral("deleting message %d from server"));
    writeLog(window);
    if (refused)
        throw *refused;
    throwIfBroken(result);
}

void CollectorSession::writeLog(const Window &window)
{
    QStringList records;
    for (const Message &message : window)
        records += message.log;
    m_logger.Write(records);
}

// Waits for the mailbox lock up to its wait, in slices that look at the stop request.
bool CollectorSession::lockMailBox()
{
    const QDeadlineTimer deadline(qMax(0, m_settings.mailBoxLockWaitMs));
    for (;;) {
        if (m_entry.mailBox->Lock(int(qMin<qint64>(LockSliceMs, deadline.remainingTime()))))
            return true;
        if (deadline.hasExpired() || m_stopRequested())
            return false;
    }
}

// After a QUIT the server accepted: the ids of deleted messages, and of messages no
// longer on the server at all, are no longer needed.
void CollectorSession::forgetDeleted(int count)
{
    if (count == 0) {
        m_record.clear();
        return;
    }
    if (!m_recordInUse)
        return;
    m_record.retain([this](const QByteArray &uid) {
        return m_listedUids.contains(uid) && !m_deletedUids.contains(uid);
    });
}

void CollectorSession::note(Message &message, LogKind kind, const LogArgs &args, const QString &format)
{
    message.log += m_logger.Format(kind, LogSource::Mpop, args, format);
}

// Not stored, for the reason given: the message stays on the server.
void CollectorSession::noteStoreError(Message &message, const QString &why)
{
    note(message, LogKind::Error, {qint64(message.number), m_entry.mailBoxName, why},
         QStringLiteral("error message %d to <%s> mailbox: %s"));
    note(message, LogKind::Warning, {qint64(message.number)}, QStringLiteral("message %d stays on server"));
    message.fate = Message::Fate::Stays;
}

void CollectorSession::info(const LogArgs &args, const QString &format)
{
    m_logger.Log(LogKind::Info, LogSource::Mpop, args, format);
}

void CollectorSession::warn(const LogArgs &args, const QString &format)
{
    m_logger.Log(LogKind::Warning, LogSource::Mpop, args, format);
}

void CollectorSession::error(const LogArgs &args, const QString &format)
{
    m_logger.Log(LogKind::Error, LogSource::Mpop, args, format);
}

} // namespace proxy
