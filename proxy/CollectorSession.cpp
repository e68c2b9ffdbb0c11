#include "proxy/CollectorSession.h"

#include "filter/HeaderToClassify.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace proxy {

namespace {

constexpr int HighestTcpPort = 65535;

net::Pop3Settings clientSettings(const CollectorSettings &settings)
{
    net::Pop3Settings client;
    client.connection.connectTimeoutMsecs = settings.remoteTimeoutMs;
    client.connection.readTimeoutMsecs = settings.remoteTimeoutMs;
    return client;
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Every line with CR LF, the last one included, so that a message that ends with an empty
// line keeps it. A lone CR inside a line ends a line too, as it does in the mailbox's files:
// the text is then exactly the file's bytes.
QByteArray messageText(const QList<QByteArray> &lines)
{
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &line : lines) {
        for (const QByteArray &part : line.split('\r')) {
            text += part;
            text += "\r\n";
        }
    }
    return text;
}

// A message file shorter than its text (the disk filled up under a write that still
// reported success) is no stored message: it goes, and the message stays on its server.
void checkStoredWhole(const TMailBox &box, const QString &name, qsizetype expectedBytes)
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

CollectorSession::CollectorSession(TLocalUser &user, const TAccount &entry, filter::ProxyFilter &filter,
                                   TLogger &logger, const CollectorSettings &settings)
    : m_user(user)
    , m_entry(entry)
    , m_filter(filter)
    , m_logger(logger)
    , m_settings(settings)
    , m_client(clientSettings(settings))
    , m_record(settings.stateDir, user.MailBoxName(), entry.ServerName, entry.ServerPort, entry.LoginName)
{
}

void CollectorSession::collect()
{
    info({m_entry.LoginName, m_entry.ServerName, qint64(m_entry.ServerPort)},
         QStringLiteral("connecting to pop3://%s@%s:%d..."));
    try {
        connectAndLogIn();
        info({}, QStringLiteral("retrieving number of messages..."));
        const int count = messageCount();
        info({qint64(count)}, QStringLiteral("%d messages on server"));
        readUids(count);
        for (int number = 1; number <= count; ++number)
            collectMessage(number);
        m_client.quit();
        forgetDeleted(count);
    } catch (const std::exception &e) {
        error({errorText(e)}, QStringLiteral("%s"));
        m_client.disconnect();
    } catch (...) {
        error({}, QStringLiteral("Unknown error"));
        m_client.disconnect();
    }
}

void CollectorSession::connectAndLogIn()
{
    const int port = m_entry.ServerPort;
    if (port < 1 || port > HighestTcpPort)
        throw std::invalid_argument(QStringLiteral("%1 is not a TCP port").arg(port).toStdString());
    m_client.connectToServer(m_entry.ServerName, quint16(port));
    m_client.login(m_entry.LoginName, m_entry.LoginPassword);
}

int CollectorSession::messageCount()
{
    const qint64 count = m_client.stat().count;
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// Learns the messages' ids and the record of those stored before. A server that refuses
// UIDL is fetched without the record.
void CollectorSession::readUids(int count)
{
    if (count == 0 || !m_record.enabled())
        return;
    QList<net::Pop3MessageUid> listing;
    try {
        listing = m_client.uidl();
    } catch (const net::Pop3Error &e) {
        if (e.kind() != net::NetError::Kind::Refused || !m_client.isConnected())
            throw;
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
        info({n, m_user.MailBoxName()}, QStringLiteral("message %d is already in <%s> mailbox"));
        deleteMessage(number);
        return;
    }
    info({n}, QStringLiteral("retrieving %d message header"));
    const QString header = readHeader(number);
    info({n}, QStringLiteral("alpplying filters on %d message header"));
    if (!m_filter.AcceptHeader(header)) {
        deleteMessage(number);
        return;
    }
    info({n}, QStringLiteral("message %d ok, retrieving body"));
    const std::optional<QList<QByteArray>> lines = retrieve(number);
    bool stored = false;
    if (lines) {
        info({n, m_user.MailBoxName()}, QStringLiteral("putting message %d to <%s> mailbox"));
        stored = store(number, *lines);
    }
    if (!stored) {
        warn({n}, QStringLiteral("message %d stays on server"));
        return;
    }
    info({n, m_user.MailBoxName()}, QStringLiteral("message %d is in <%s> mailbox"));
    remember(uid);
    deleteMessage(number);
}

// A refused TOP leaves the filters an empty header; a broken connection ends the entry.
QString CollectorSession::readHeader(int number)
{
    try {
        return filter::headerToClassify(m_client.top(number, 0, net::DotStuffing::Remove)).text;
    } catch (const net::Pop3Error &) {
        if (!m_client.isConnected())
            throw;
        return {};
    }
}

// The message as sent, dot-stuffed lines kept; none when the server refuses it. A broken
// connection ends the entry.
std::optional<QList<QByteArray>> CollectorSession::retrieve(int number)
{
    try {
        return m_client.retr(number, net::DotStuffing::Keep);
    } catch (const net::Pop3Error &e) {
        if (!m_client.isConnected())
            throw;
        error({qint64(number), errorText(e)}, QStringLiteral("error retrieving message %d: %s"));
        return std::nullopt;
    }
}

bool CollectorSession::store(int number, const QList<QByteArray> &lines)
{
    // Kept alive even if the user is removed from the list meanwhile.
    const std::shared_ptr<TMailBox> box = m_user.MailBox;
    if (!box->Lock(m_settings.mailBoxLockWaitMs)) {
        error({qint64(number), m_user.MailBoxName()},
              QStringLiteral("error message %d to <%s> mailbox: can't lock mailbox"));
        return false;
    }
    TakenMailBoxLock taken(*box);
    try {
        const QByteArray text = messageText(lines);
        checkStoredWhole(*box, box->Store(text), text.size());
        return true;
    } catch (const MailBoxError &e) {
        error({qint64(number), m_user.MailBoxName(), errorText(e)},
              QStringLiteral("error message %d to <%s> mailbox: %s"));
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
