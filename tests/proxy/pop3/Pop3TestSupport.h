#pragma once

#include "proxy/Accounts.h"
#include "proxy/Logger.h"
#include "proxy/Pop3Server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace proxy::testing {

constexpr int ReplyWaitMs = 5000;

// What the server says first on every connection.
inline const QString ServerGreeting = QStringLiteral("+OK Postwick v1.0 Ready");

// A blocking POP3 client for the test's own thread.
class Pop3TestClient {
public:
    enum class Delivery { LineByLine, ByteByByte };

    bool connectTo(quint16 port);
    // Sends the line and CR LF; ByteByByte writes and flushes every byte on its own.
    void sendLine(const QByteArray &line, Delivery delivery = Delivery::LineByLine);
    void sendRaw(const QByteArray &bytes);
    // The client side of the TLS handshake after STLS, trusting only `trusted` for
    // "localhost"; the reason when it fails, empty when it worked.
    QString startTls(const QSslCertificate &trusted);
    // The next line with its line end as received; none when the server closed or fell
    // silent for timeoutMs.
    std::optional<QByteArray> readLine(int timeoutMs = ReplyWaitMs);
    // The next line without its line end; "<none>" when there was none, "<no CR LF>" + the
    // line when it did not end with CR LF.
    QString reply(int timeoutMs = ReplyWaitMs);
    // Whether the server closed the connection within timeoutMs; what it sent before is
    // kept in `unread`.
    bool waitForServerClose(int timeoutMs, QByteArray *unread = nullptr);
    void close();
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    quint16 localPort() const { return m_socket.localPort(); }

    // Connects, reads the greeting and logs in; the reply to PASS.
    QString login(quint16 port, const QString &name, const QString &password);

private:
    void flush();

    // Used in clear until startTls().
    QSslSocket m_socket;
};

// The message with the given tag, as its file holds it (one line dot-stuffed). All messages
// have the same size: messageSize(), as LIST gives it (the stuffed dot not counted).
QByteArray messageText(QChar tag);
QStringList messageLines(QChar tag);
qint64 messageSize();

// True once the condition holds, polling for at most timeoutMs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = ReplyWaitMs);

// The texts of the log records, without time, kind, thread and source.
struct LoggedRecord {
    QString kind;
    QString text;
};
std::vector<LoggedRecord> loggedRecords(const QString &dataFolder);
QStringList loggedTexts(const QString &dataFolder);

// A data folder, a logger, a users list and an active server on 127.0.0.1 with a free
// port. alice (password "Tr0ub4dor") has three messages tagged A, B and C; bob has an empty
// password and no messages.
class Pop3ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user whose mailbox folder MailDB/<name> holds one message per tag.
    TLocalUser *addUser(const QString &name, const QString &password, const QString &tags);
    void applySettings(const std::function<void(Pop3ServerSettings &)> &change);
    quint16 port() const { return server->port(); }
    QString mailBoxFolder(const QString &name) const;
    // The *.msg files in the folder, sorted by name.
    QStringList messageFiles(const QString &name) const;
    // The file name of each message number (from 1) in the listing the server will see.
    QStringList listingOrder(const QString &name) const;
    QString dataFolder() const { return dir.path(); }
    // Waits until the log holds the record "Disconnected <peer>" for the given client port.
    bool waitForDisconnectLogged(int clientCount = 1) const;

    QTemporaryDir dir;
    std::unique_ptr<TLogger> logger;
    TLocalUsers users;
    std::unique_ptr<TPOP3Server> server;
    TLocalUser *alice = nullptr;
    TLocalUser *bob = nullptr;
};

} // namespace proxy::testing
