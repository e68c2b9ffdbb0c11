#include "proxy/CollectorSession.h"

#include "filter/HeaderToClassify.h"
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

net::Pop3Settings clientSettings(const CollectorSettings &settings, const CollectorSession::StopRequest &stop)
{
    net::Pop3Settings client;
    client.connection.connectTimeoutMsecs = settings.remoteTimeoutMs;
    client.connection.readTimeoutMsecs = settings.remoteTimeoutMs;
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
    , m_client(clientSettings(settings, stopRequested))
    , m_record(settings.stateDir, entry.mailBoxName, entry.serverName, entry.serverPort, entry.loginName)
{
}

CollectorSession::Result CollectorSession::collect()
{
    info({m_entry.loginName, m_entry.serverName, qint64(m_entry.serverPort)},
         QStringLiteral("connecting to pop3://%s@%s:%d..."));
    try {
        connectAndLogIn();
        info({}, QStringLiteral("retrieving number of messages..."));
        const int count = messageCount();
        info({qint64(count)}, QStringLiteral("%d messages on server"));
        readUids(count);
        for (int number = 1; number <= count; ++number) {
            if (m_stopRequested()) {
                warn({qint64(number), qint64(count)}, QStringLiteral("stopping: messages %d to %d stay on server"));
                m_result.stopped = true;
                break;
            }
            collectMessage(number);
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
    m_client.connectToServer(m_entry.serverName, quint16(port));
    m_client.login(m_entry.loginName, m_entry.loginPassword);
}

int CollectorSession::messageCount()
{
    const qint64 count = m_client.stat().count;
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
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
    const QList<QByteArray> recorded = m_record.ids();
    m_storedEarlier = QSet<QByteArray>(recorded.cbegin(), recorded.cend());
    m_recordInUse = true;
}

void CollectorSession::collectMessage(int number)
{
    const qint64 n = number;
    const QByteArray uid = m_uids.value(number);
    if (m_storedEarlier.contains(uid)) {
        info({n, m_entry.mailBoxName}, QStringLiteral("message %d is already in <%s> mailbox"));
        deleteMessage(number);
        return;
    }
    info({n}, QStringLiteral("retrieving %d message header"));
    const std::optional<QString> header = readHeader(number);
    if (header) {
        info({n}, QStringLiteral("alpplying filters on %d message header"));
        if (!m_filter.AcceptHeader(*header)) {
            deleteMessage(number);
            info({n, m_filter.dropReason()}, QStringLiteral("message %d dropped by %s"));
            return;
        }
        info({n}, QStringLiteral("message %d ok, retrieving body"));
    }
    if (!fetchAndStore(number)) {
        warn({n}, QStringLiteral("message %d stays on server"));
        return;
    }
    info({n, m_entry.mailBoxName}, QStringLiteral("message %d is in <%s> mailbox"));
    remember(uid);
    deleteMessage(number);
}

// The header lines of TOP n 0; none when the server refuses TOP (it is optional), sends a
// header beyond the cap or no header line at all. A header that was not read is never a
// reason to delete a message: it is then fetched whole and kept. A broken connection ends
// the entry.
std::optional<QString> CollectorSession::readHeader(int number)
{
    QString why;
    try {
        const QString header = filter::headerToClassify(m_client.top(number, 0, net::DotStuffing::Remove)).text;
        if (!header.isEmpty())
            return header;
        why = QStringLiteral("the server sent no header lines");
    } catch (const net::Pop3Error &e) {
        if (!m_client.isConnected())
            throw;
        why = errorText(e);
    }
    warn({qint64(number), why}, QStringLiteral("message %d header not read (%s): keeping it unfiltered"));
    return std::nullopt;
}

// The message as sent (dot-stuffed lines kept) streamed into a spool file in the mailbox
// folder, which becomes a message under the mailbox lock. False when it was not stored;
// the server's answer is then still read to its end so that the entry goes on. A broken
// connection ends the entry.
bool CollectorSession::fetchAndStore(int number)
{
    const qint64 n = number;
    std::unique_ptr<MessageSpool> spool;
    try {
        spool = std::make_unique<MessageSpool>(m_entry.mailBox->SpoolPath());
    } catch (const MailBoxError &e) {
        error({n, m_entry.mailBoxName, errorText(e)}, QStringLiteral("error message %d to <%s> mailbox: %s"));
        return false;
    }
    if (!spool->open()) {
        error({n, m_entry.mailBoxName, spool->error()}, QStringLiteral("error message %d to <%s> mailbox: %s"));
        return false;
    }
    try {
        m_client.retr(number, net::DotStuffing::Keep, [&spool](QByteArrayView piece) { spool->write(piece); });
    } catch (const net::Pop3Error &e) {
        if (!m_client.isConnected())
            throw;
        error({n, errorText(e)}, QStringLiteral("error retrieving message %d: %s"));
        return false;
    }
    if (!spool->finish()) {
        error({n, m_entry.mailBoxName, spool->error()}, QStringLiteral("error message %d to <%s> mailbox: %s"));
        return false;
    }
    info({n, m_entry.mailBoxName}, QStringLiteral("putting message %d to <%s> mailbox"));
    return adopt(number, *spool);
}

bool CollectorSession::adopt(int number, MessageSpool &spool)
{
    TMailBox &box = *m_entry.mailBox;
    if (!lockMailBox()) {
        error({qint64(number), m_entry.mailBoxName},
              QStringLiteral("error message %d to <%s> mailbox: can't lock mailbox"));
        return false;
    }
    TakenMailBoxLock taken(box);
    try {
        const QString name = box.Adopt(spool.path());
        spool.adopted();
        checkStoredWhole(box, name, spool.bytesWritten());
        return true;
    } catch (const MailBoxError &e) {
        error({qint64(number), m_entry.mailBoxName, errorText(e)},
              QStringLiteral("error message %d to <%s> mailbox: %s"));
        return false;
    }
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

// Written through before the DELE: should the program die before QUIT, the next
// connection deletes the message without storing it again.
void CollectorSession::remember(const QByteArray &uid)
{
    if (!m_recordInUse || uid.isEmpty())
        return;
    try {
        m_record.add(uid);
    } catch (const CollectorRecordError &e) {
        error({errorText(e)}, QStringLiteral("%s"));
    }
}

void CollectorSession::deleteMessage(int number)
{
    info({qint64(number)}, QStringLiteral("deleting message %d from server"));
    m_client.dele(number);
    ++m_result.messagesMoved;
    const QByteArray uid = m_uids.value(number);
    if (!uid.isEmpty())
        m_deletedUids.insert(uid);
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
