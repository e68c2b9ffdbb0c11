#include "proxy/CollectorSession.h"

#include "filter/HeaderToClassify.h"
#include "proxy/CollectorLogin.h"
#include "proxy/CollectorMessage.h"
#include "platform/os/DurableBatch.h"
#include "proxy/MessageSpool.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace proxy {

using collector::errorText;

namespace {

constexpr int HighestTcpPort = 65535;
// Answers kept in memory (a header, the UIDL listing) stop here; a message is streamed to
// disk whatever its size.
constexpr qsizetype MaxKeptAnswerBytes = qsizetype(16) * 1024 * 1024;
// What a header is expected to bring, for the bytes in flight of a TOP batch.
constexpr qint64 ExpectedHeaderBytes = 4 * 1024;
// Headers taken at each checkpoint of a TOP batch. A checkpoint costs a short line and no
// wait (it goes out with the commands), so this only bounds the headers read and not yet
// known to be their commands'.
constexpr qsizetype HeadersPerCheckpoint = 32;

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

} // namespace

CollectorSession::CollectorSession(const CollectorEntry &entry, const HeaderVerdict &verdict, TLogger &logger,
                                   const CollectorSettings &settings, const StopRequest &stopRequested)
    : m_entry(entry)
    , m_verdict(verdict)
    , m_logger(logger)
    , m_settings(settings)
    , m_stopRequested(stopRequested)
    , m_deadline(qMax(settings.entryDeadlineMs, 0))
    , m_client(clientSettings(entry, settings, [this] { return endRequested(); }))
    , m_record(settings.stateDir, entry.mailBoxName, entry.serverName, entry.serverPort, entry.loginName)
{
}

CollectorSession::Result CollectorSession::collect()
{
    info({m_entry.loginName, m_entry.serverName, qint64(m_entry.serverPort)},
         QStringLiteral("connecting to pop3://%s@%s:%d..."));
    try {
        connectAndLogIn();
        // The capabilities read before the login serve, unless none were asked for then.
        const bool pipelining = m_client.capabilities().pipelining() || m_client.capa().pipelining();
        m_pipeline = std::make_unique<net::Pop3Pipeline>(m_client, pipelining, net::Pop3PipelineLimits{},
                                                         net::Pop3PipelinePacing::InStepWindows);
        info({}, QStringLiteral("retrieving number of messages..."));
        const qint64 announced = m_client.stat().count;
        info({announced}, QStringLiteral("%d messages on server"));
        if (announced > 0)
            readListing(announced);
        for (qsizetype first = 0; first < m_numbers.size();) {
            if (endRequested()) {
                warn({qint64(m_numbers[first]), qint64(m_numbers.last())},
                     QStringLiteral("stopping: messages %d to %d stay on server"));
                noteEndRequested();
                break;
            }
            const qsizetype end = windowEnd(first);
            collectWindow(first, end);
            first = end;
        }
        m_client.quit();
        forgetDeleted(announced);
    } catch (const net::NetError &e) {
        if (e.kind() == net::NetError::Kind::Stopped && !m_stopRequested() && m_deadline.hasExpired()) {
            noteEndRequested();
        } else if (e.kind() == net::NetError::Kind::Stopped) {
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

bool CollectorSession::endRequested() const
{
    return m_stopRequested() || m_deadline.hasExpired();
}

// The stop request ended the entry early, or its deadline did: a slow or stalled server
// must not hold the collector, the entry fails and its remaining messages wait for the
// next run.
void CollectorSession::noteEndRequested()
{
    if (m_stopRequested()) {
        m_result.stopped = true;
        return;
    }
    fail({qint64(m_settings.entryDeadlineMs / 1000)},
         QStringLiteral("the entry took longer than %d seconds: ended, its other messages wait for the next run"));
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
        ? collectorAccessToken(m_entry, m_settings.dataFolder, [this] { return endRequested(); })
        : QByteArray();
    m_client.connectToServer(m_entry.serverName, quint16(port));
    if (m_entry.security == net::Security::Auto && !m_client.isEncrypted())
        warn({m_entry.serverName, qint64(port)},
             QStringLiteral("%s:%d offers no TLS: the login and the mail travel unencrypted"));
    logInEntry(m_client, m_entry, token, m_settings.dataFolder);
}

// The messages to collect are those the server lists (LIST, or UIDL where it refuses LIST),
// never more than STAT announced: a count is only a claim, and walking up to it over
// numbers the server does not hold would ask it for nothing without end.
void CollectorSession::readListing(qint64 announced)
{
    const bool sized = readSizes();
    readUids(!sized);
    QList<int> numbers = sized ? m_sizes.keys() : m_uidNumbers;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.size() > announced)
        numbers.resize(qsizetype(announced));
    if (numbers.size() < announced)
        warn({announced, qint64(numbers.size())},
             QStringLiteral("the server announced %d messages and lists %d: the listed ones are collected"));
    m_numbers = numbers;
}

// The sizes bound the windows and the bytes in flight; a server that refuses LIST is
// fetched with windows bounded by their count alone. Answers whether LIST was answered.
bool CollectorSession::readSizes()
{
    try {
        for (const net::Pop3MessageSize &size : m_client.list())
            m_sizes.insert(size.number, size.sizeBytes);
        return true;
    } catch (const net::Pop3Error &) {
        if (!m_client.isConnected())
            throw;
        m_sizes.clear();
        return false;
    }
}

// Learns the messages' ids and the record of those stored before. A server that refuses
// UIDL, or answers it with a listing that cannot be read, is fetched without the record.
// It is the listing of the messages when the server refused LIST (listingNeeded); without
// either listing nothing is collected.
void CollectorSession::readUids(bool listingNeeded)
{
    if (!listingNeeded && !m_record.enabled())
        return;
    QList<net::Pop3MessageUid> listing;
    try {
        listing = m_client.uidl();
    } catch (const net::Pop3Error &e) {
        if (!m_client.isConnected())
            throw;
        if (listingNeeded)
            throw net::Pop3Error(net::NetError::Kind::Refused,
                                 QStringLiteral("the server lists none of its messages (LIST and UIDL refused: %1)")
                                     .arg(errorText(e)));
        if (e.kind() != net::NetError::Kind::Refused)
            warn({errorText(e)}, QStringLiteral("cannot use the server's message ids: %s"));
        return;
    }
    for (const net::Pop3MessageUid &message : std::as_const(listing))
        m_uidNumbers.append(message.number);
    if (!m_record.enabled())
        return;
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

// The end (one past the last position in m_numbers) of the window that begins at `first`:
// at most the settings' count of messages and bytes by their LIST sizes, but always one.
qsizetype CollectorSession::windowEnd(qsizetype first) const
{
    qsizetype end = first + 1;
    qint64 bytes = m_sizes.value(m_numbers[first]);
    while (end < m_numbers.size() && end - first < m_settings.windowMessages) {
        bytes += m_sizes.value(m_numbers[end]);
        if (bytes > m_settings.windowBytes)
            break;
        ++end;
    }
    return end;
}

void CollectorSession::collectWindow(qsizetype first, qsizetype end)
{
    Window window;
    try {
        readHeaders(window, first, end);
        applyFilters(window);
    } catch (...) {
        writeLog(window);
        throw;
    }
    fetchBodies(window);
    deleteOnServer(window);
}

// TOP n 0 for every message of the window not stored before. A header that was not read
// (TOP refused, beyond the cap, no header line) is never a reason to delete a message: it
// is then fetched whole and kept. A broken connection ends the entry.
void CollectorSession::readHeaders(Window &window, qsizetype first, qsizetype end)
{
    window.resize(size_t(end - first));
    QList<net::Pop3PipelineCommand> commands;
    QList<Message *> asked;
    for (qsizetype at = first; at < end; ++at) {
        const int number = m_numbers[at];
        Message &message = window[size_t(at - first)];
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
    const net::Pop3PipelineResult result = runChecked(commands, asked, HeadersPerCheckpoint, [&](const auto &answer) {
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
        const HeaderDecision decision = m_verdict(*message.header);
        if (decision.dropReason) {
            message.fate = Message::Fate::Rejected;
            message.dropReason = *decision.dropReason;
            continue;
        }
        if (!decision.keepNotice.isEmpty())
            note(message, LogKind::Warning, {n, decision.keepNotice}, QStringLiteral("message %d: %s"));
        note(message, LogKind::Info, {n}, QStringLiteral("message %d ok, retrieving body"));
    }
}

// The accepted messages as sent (dot-stuffed lines kept, every byte as it came), each
// streamed into a spool file in the mailbox folder. One whose spool cannot be written stays
// on the server; its answer is still read to its end so that the entry goes on. A broken
// connection ends the entry.
void CollectorSession::fetchBodies(Window &window)
{
    QList<Message *> accepted;
    for (Message &message : window) {
        if (message.fate == Message::Fate::Fetch)
            accepted.append(&message);
    }
    // In groups, each stored before the next is fetched, so that a window of a thousand
    // messages never holds a thousand files open.
    const qsizetype groupSize = qMax(1, m_settings.openSpoolFiles);
    for (qsizetype first = 0; first < accepted.size(); first += groupSize) {
        const QList<Message *> group = accepted.mid(first, groupSize);
        try {
            fetchGroup(group);
        } catch (...) {
            // Whatever was fetched whole is kept; none of it is deleted on this connection.
            storeFetched(window);
            writeLog(window);
            throw;
        }
        const bool mailBoxTaken = storeFetched(window);
        for (Message *message : group)
            message->spool.reset();
        // A mailbox a local client holds stays held: the rest of the window waits on the
        // server instead of a lock wait per group.
        if (!mailBoxTaken) {
            for (Message *message : accepted.sliced(qMin(first + groupSize, accepted.size())))
                noteStoreError(*message, QStringLiteral("can't lock mailbox"));
            return;
        }
    }
}

void CollectorSession::fetchGroup(const QList<Message *> &group)
{
    QList<net::Pop3PipelineCommand> commands;
    QList<Message *> asked;
    for (Message *message : group) {
        if (!openSpool(*message))
            continue;
        MessageSpool *spool = message->spool.get();
        commands.append(net::Pop3PipelineCommand::retr(message->number, m_sizes.value(message->number),
                                                       net::DotStuffing::Keep,
                                                       [spool](QByteArrayView piece) { spool->write(piece); }));
        asked.append(message);
    }
    if (commands.isEmpty())
        return;
    // The whole group at one checkpoint: the messages are on disk, not in memory, meanwhile.
    const net::Pop3PipelineResult result = runChecked(commands, asked, commands.size(), [&](const auto &answer) {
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

// The commands of a TOP or RETR pass, one for each message of `asked`, with a checkpoint
// after every `perCheckpoint` of them and after the last: each answer reaches onAnswer
// (with its position in `commands`) only once a checkpoint proved the answers in step with
// the commands. A server that leaves an answer out or sends one twice would otherwise shift
// every later answer onto the command before, and a message stored under the number of
// another would have that other deleted unseen. A group that a checkpoint does not prove
// hands nothing over, and the batch breaks.
net::Pop3PipelineResult CollectorSession::runChecked(const QList<net::Pop3PipelineCommand> &commands,
                                                     const QList<Message *> &asked, qsizetype perCheckpoint,
                                                     const net::Pop3Pipeline::AnswerHandler &onAnswer)
{
    QList<net::Pop3PipelineCommand> batch;
    QList<int> indexOf; // of each command of the batch in `commands`; -1 for a checkpoint
    for (qsizetype index = 0; index < commands.size(); ++index) {
        batch.append(commands[index]);
        indexOf.append(int(index));
        if ((index + 1) % perCheckpoint == 0 || index + 1 == commands.size()) {
            batch.append(checkpoint(asked[index]->number));
            indexOf.append(-1);
        }
    }
    return m_pipeline->run(batch, [&](const net::Pop3PipelineAnswer &answer) {
        if (indexOf[answer.index] < 0)
            return;
        net::Pop3PipelineAnswer own = answer;
        own.index = indexOf[answer.index];
        onAnswer(own);
    });
}

// LIST n, whose answer must hold the listed size, or UIDL n where the server refused LIST.
net::Pop3PipelineCommand CollectorSession::checkpoint(int number) const
{
    if (m_sizes.isEmpty())
        return net::Pop3PipelineCommand::uidlCheckpoint(number, m_uids.value(number));
    return net::Pop3PipelineCommand::listCheckpoint(number, m_sizes.value(number));
}

// A batch that broke off ends the entry with its error (the window's lines are logged first).
void CollectorSession::throwIfBroken(const net::Pop3PipelineResult &result)
{
    if (!result.complete())
        throw *result.error;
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

// After a QUIT the server accepted: the ids of deleted messages, and of messages no
// longer on the server at all, are no longer needed.
void CollectorSession::forgetDeleted(qint64 announced)
{
    if (announced == 0) {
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
