#include "Pop3TestSupport.h"

#include "platform/text/TextLines.h"
#include "proxy/MailBox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QThread>

namespace proxy::testing {

bool Pop3TestClient::connectTo(quint16 port)
{
    // Turns off send coalescing (TCP_NODELAY), so each small write goes out at once, which
    // byte-by-byte sending relies on.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(ReplyWaitMs);
}

void Pop3TestClient::sendLine(const QByteArray &line, Delivery delivery)
{
    const QByteArray bytes = line + "\r\n";
    // LineByLine sends the line and CR LF in one write; ByteByByte below makes each byte its own
    // write, flushed before the next.
    if (delivery == Delivery::LineByLine) {
        sendRaw(bytes);
        return;
    }
    for (char byte : bytes)
        sendRaw(QByteArray(1, byte));
}

void Pop3TestClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    flush();
}

QString Pop3TestClient::startTls(const QSslCertificate &trusted)
{
    // Starts from the socket's configuration and trusts only the given certificate as CA, with TLS
    // 1.2 or later.
    QSslConfiguration configuration = m_socket.sslConfiguration();
    configuration.setCaCertificates({trusted});
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    m_socket.setSslConfiguration(configuration);
    // The socket connected to an IP address, so the name checked against the certificate is set to
    // "localhost" explicitly.
    m_socket.setPeerVerifyName(QStringLiteral("localhost"));
    m_socket.startClientEncryption();
    if (m_socket.waitForEncrypted(ReplyWaitMs))
        return {};
    // Never empty on failure, since callers take an empty string as success.
    return m_socket.errorString().isEmpty() ? QStringLiteral("<no reason>") : m_socket.errorString();
}

void Pop3TestClient::flush()
{
    const QDeadlineTimer deadline(ReplyWaitMs);
    // Stops once every byte is written, the socket is no longer connected or the deadline has
    // passed; each wait uses only the time that remains.
    while (m_socket.bytesToWrite() > 0 && isOpen() && !deadline.hasExpired())
        m_socket.waitForBytesWritten(int(deadline.remainingTime()));
}

std::optional<QByteArray> Pop3TestClient::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_socket.canReadLine()) {
        // On a timeout or a failed wait, which includes the server closing, a line may still have
        // come in with the last read, so it is checked once more before giving up.
        if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (!m_socket.canReadLine())
                return std::nullopt;
        }
    }
    return m_socket.readLine();
}

QString Pop3TestClient::reply(int timeoutMs)
{
    const std::optional<QByteArray> line = readLine(timeoutMs);
    if (!line)
        return QStringLiteral("<none>");
    if (!line->endsWith("\r\n"))
        return QStringLiteral("<no CR LF>") + QString::fromUtf8(*line);
    // chopped(2) removes the CR LF checked just above.
    return QString::fromUtf8(line->chopped(2));
}

bool Pop3TestClient::waitForServerClose(int timeoutMs, QByteArray *unread)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray received;
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // Waits in slices of at most 100 ms and drains the socket after each one, so the loop sees
        // the close quickly and keeps all data sent before it.
        m_socket.waitForReadyRead(int(qMin<qint64>(100, deadline.remainingTime())));
        received += m_socket.readAll();
    }
    // Bytes still buffered when the connection closed are collected too.
    received += m_socket.readAll();
    if (unread)
        *unread = received;
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

void Pop3TestClient::close()
{
    // abort drops the connection at once, unsent data included, without any QUIT.
    m_socket.abort();
}

QString Pop3TestClient::login(quint16 port, const QString &name, const QString &password)
{
    if (!connectTo(port))
        return QStringLiteral("<cannot connect>");
    if (reply() != ServerGreeting)
        return QStringLiteral("<no greeting>");
    sendLine("USER " + name.toUtf8());
    if (reply() != QLatin1String("+OK Please enter password"))
        return QStringLiteral("<USER refused>");
    sendLine("PASS " + password.toUtf8());
    // The PASS reply gets twice the usual wait, since a login may first wait for the mailbox lock.
    return reply(ReplyWaitMs * 2);
}

QByteArray messageText(QChar tag)
{
    // The tag is in the Subject line and the body, so for single-byte tags all messages have the
    // same size.
    const QByteArray t = QString(tag).toUtf8();
    return "From: sender@example.org\r\n"
           "Subject: Message " + t + "\r\n"
           "\r\n"
           "Body of " + t + ", line 1\r\n"
           ".." + t + " begins with a dot\r\n"
           "Last line of " + t + "\r\n";
}

QStringList messageLines(QChar tag)
{
    return text::lines(QString::fromUtf8(messageText(tag)));
}

// For tag A the file holds 26 + 20 + 2 + 19 + 23 + 16 = 106 bytes, so this returns 105.
qint64 messageSize()
{
    // The file less the dot stuffed into its fifth line: what a client receives.
    return messageText(QLatin1Char('A')).size() - 1;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one that already holds returns true at
    // once; otherwise it is polled every 10 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

std::vector<LoggedRecord> loggedRecords(const QString &dataFolder)
{
    // A record reads "[time] [kind] [number] [POP3]   text"; group 1 is the kind and group 2 the
    // text after three spaces. It is static, so the pattern is compiled once.
    static const QRegularExpression record(
        QStringLiteral(R"(^\[[^\]]*\] \[(\w+)\]\s*\[\d+\] \[POP3\]   (.*)$)"));
    QFile file(TLogger::logFilePath(dataFolder));
    // With no log file yet, there are no records.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<LoggedRecord> records;
    for (const QString &line : text::lines(QString::fromUtf8(file.readAll()))) {
        const QRegularExpressionMatch match = record.match(line);
        // Lines not in that form are kept with kind "<malformed>", so they still appear in, and
        // fail, whole-log comparisons.
        records.push_back(match.hasMatch() ? LoggedRecord{match.captured(1), match.captured(2)}
                                           : LoggedRecord{QStringLiteral("<malformed>"), line});
    }
    return records;
}

QStringList loggedTexts(const QString &dataFolder)
{
    QStringList texts;
    for (const LoggedRecord &record : loggedRecords(dataFolder))
        texts.append(record.text);
    return texts;
}

void Pop3ServerFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    logger = std::make_unique<TLogger>(dir.path());
    // alice gets three messages tagged A, B and C; bob gets an empty password and an empty mailbox
    // folder.
    alice = addUser(QStringLiteral("alice"), QStringLiteral("Tr0ub4dor"), QStringLiteral("ABC"));
    bob = addUser(QStringLiteral("bob"), QString(), QString());
    server = std::make_unique<TPOP3Server>(users, *logger);
    // A 2 s lock wait keeps the lock-contention tests short, and the long idle timeout does not
    // end sessions during a test.
    applySettings([](Pop3ServerSettings &settings) {
        settings.mailBoxLockWaitMs = 2000;
        settings.idleTimeoutMs = 60000;
    });
    // Port 0 lets the system pick a free port; port() reads the one actually bound.
    server->SetBinding(QStringLiteral("127.0.0.1"), 0);
    server->Activate();
}

void Pop3ServerFixture::TearDown()
{
    // Ends the server and its sessions here, while the logger, the users and the data folder it
    // was given still exist.
    server.reset();
}

TLocalUser *Pop3ServerFixture::addUser(const QString &name, const QString &password, const QString &tags)
{
    const QString folder = mailBoxFolder(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    for (qsizetype i = 0; i < tags.size(); ++i) {
        // Names are "mf" plus the 1-based index zero-padded to ten digits, e.g. mf0000000001.msg
        // for the first, so name order equals tag order.
        QFile file(QStringLiteral("%1/mf%2.msg").arg(folder).arg(i + 1, 10, 10, QLatin1Char('0')));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(messageText(tags.at(i)));
    }
    TLocalUser *user = users.Add();
    user->SetMailBoxName(name);
    user->SetMailBoxPassword(password);
    user->MailBox->SetPath(folder);
    return user;
}

void Pop3ServerFixture::applySettings(const std::function<void(Pop3ServerSettings &)> &change)
{
    // Reads the current settings and writes them back changed, so changes from earlier calls stay
    // in effect.
    Pop3ServerSettings settings = server->settings();
    change(settings);
    server->setSettings(settings);
}

QString Pop3ServerFixture::mailBoxFolder(const QString &name) const
{
    return dir.filePath(QStringLiteral("MailDB/") + name);
}

QStringList Pop3ServerFixture::messageFiles(const QString &name) const
{
    QStringList files = QDir(mailBoxFolder(name)).entryList({QStringLiteral("*.msg")}, QDir::Files);
    files.sort();
    return files;
}

QStringList Pop3ServerFixture::listingOrder(const QString &name) const
{
    // A separate TMailBox that scans the same folder, apart from the server's own.
    TMailBox listing;
    listing.SetPath(mailBoxFolder(name));
    listing.Scan();
    QStringList order;
    for (const TStatMailRec &item : listing.Items())
        order.append(item.FileName);
    return order;
}

bool Pop3ServerFixture::waitForDisconnectLogged(int clientCount) const
{
    // Counts every "Disconnected " record in the whole log, so earlier disconnects count too; true
    // once there are at least clientCount.
    return waitUntil([&] {
        return loggedTexts(dataFolder()).filter(QRegularExpression(QStringLiteral("^Disconnected "))).size()
            >= clientCount;
    });
}

} // namespace proxy::testing
