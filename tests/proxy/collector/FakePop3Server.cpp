/*
 * A POP3 server for tests that runs on its own thread: run() listens on a free loopback port and
 * serves each accepted connection to its end with a Session before accepting the next. A Session
 * reads CRLF-ended lines and records each one under the mutex, then either runs it against a copy
 * of the maildrop taken at login or applies the fault set for that exact line. The test thread
 * sets messages, faults and capabilities and reads what was recorded through the mutex-guarded
 * methods; deletions reach the shared maildrop only on QUIT. The constructor returns once the port
 * is known, and the destructor stops the thread and waits for it.
 */
#include "FakePop3Server.h"

#include "platform/net/Sasl.h"
#include "platform/text/TextLines.h"

#include <QMutexLocker>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace collectortest {

namespace {

// Bounds how long the accept and read loops take to notice m_stop; send waits up to 50 times this
// per write.
constexpr int PollMs = 20;

// The header, the empty line after it and the first bodyLines lines of the body.
QByteArray topOf(const QByteArray &wire, int bodyLines)
{
    QByteArray out;
    bool inBody = false;
    // With wire "A\r\n\r\nx\r\ny\r\n" and bodyLines 1, "A" and the empty line go out, the empty
    // line starts the body, "x" uses up the count and "y" stops the loop, giving "A\r\n\r\nx\r\n".
    for (const QByteArray &line : text::lines(wire)) {
        if (inBody && bodyLines-- <= 0)
            break;
        out += line + "\r\n";
        inBody = inBody || line.isEmpty();
    }
    return out;
}

} // namespace

// One client connection, served on the server's thread.
class FakePop3Server::Session {
public:
    Session(FakePop3Server &server, QTcpSocket &socket) : m_server(server), m_socket(socket) {}

    void serve()
    {
        send("+OK fake POP3 ready");
        QByteArray line;
        // A stalled session keeps reading, without recording, until the client disconnects or the
        // server stops; QUIT and Drop end the loop through m_open.
        while (m_open && readLine(&line)) {
            if (!m_stalled)
                answer(line);
        }
    }

private:
    bool readLine(QByteArray *line)
    {
        for (;;) {
            // The buffer may hold several lines when the client pipelines, and each call takes
            // only the first.
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                *line = m_buffer.left(end);
                if (line->endsWith('\r'))
                    line->chop(1);
                m_buffer.remove(0, end + 1);
                return true;
            }
            if (m_server.m_stop)
                return false;
            // Reading stops only once the socket is closed and nothing is left unread, so lines
            // sent just before closing are still answered.
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
                return false;
            m_socket.waitForReadyRead(PollMs);
            m_buffer += m_socket.readAll();
        }
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes + "\r\n");
        // Blocks until the answer is flushed or a wait fails, so answers go out in order.
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(PollMs * 50)) {
        }
    }

    // Records the line and answers it, unless a fault stands in for the answer.
    void answer(const QByteArray &line)
    {
        std::optional<QPair<Fault, QByteArray>> fault;
        {
            // The line is recorded even when a fault replaces its answer, and the lock is released
            // before any socket I/O.
            QMutexLocker locker(&m_server.m_mutex);
            m_server.m_commands.append(line);
            if (m_server.m_faults.contains(line))
                fault = m_server.m_faults.value(line);
        }
        if (!fault)
            return execute(line);
        switch (fault->first) {
        case Fault::Refuse:
            return send(fault->second);
        case Fault::Drop:
            // abort discards anything not yet sent.
            m_socket.abort();
            m_open = false;
            return;
        case Fault::Stall:
            m_stalled = true;
            return;
        case Fault::Skip:
            return;
        case Fault::Twice:
            // For DELE the second run marks the same number again, so only the doubled "+OK"
            // shows.
            execute(line);
            return execute(line);
        }
    }

    void execute(const QByteArray &line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray verb = words.value(0).toUpper();
        // Everything after the first space, so "PASS s3cret pass" keeps the password whole.
        const QByteArray rest = line.mid(verb.size() + 1);
        if (verb == "USER") {
            m_userGiven = rest;
            return send("+OK");
        }
        if (verb == "PASS")
            return logIn(rest);
        // Without capabilities CAPA falls through to an -ERR: "Log in first" before login, "no
        // message" after it.
        if (verb == "CAPA" && !capabilities().isEmpty())
            return multiLine("+OK", capabilities());
        if (verb == "AUTH")
            return authenticate(words);
        if (verb == "QUIT")
            return quit();
        // The verbs above work before login; the rest need it.
        if (!m_loggedIn)
            return send("-ERR [AUTH] Log in first.");
        if (verb == "STAT")
            return stat();
        // With an argument, UIDL and LIST fall through to the single-message answers below.
        if (verb == "UIDL" && words.size() == 1)
            return listing([](const Message &message) { return message.uid; });
        if (verb == "LIST" && words.size() == 1)
            return listing([](const Message &message) { return QByteArray::number(message.wire.size()); });
        const int number = words.value(1).toInt();
        // An argument that isn't a number parses as 0 and is refused like a deleted or missing
        // message.
        if (number < 1 || number > m_maildrop.size() || m_deleted.contains(number))
            return send("-ERR There's no message " + words.value(1) + ".");
        const QByteArray &wire = m_maildrop[number - 1].wire;
        if (verb == "TOP")
            return multiLine("+OK", topOf(wire, words.value(2).toInt()));
        if (verb == "RETR")
            return multiLine("+OK " + QByteArray::number(wire.size()) + " octets", wire);
        if (verb == "LIST")
            return send("+OK " + QByteArray::number(number) + ' ' + QByteArray::number(wire.size()));
        if (verb == "UIDL")
            return send("+OK " + QByteArray::number(number) + ' ' + m_maildrop[number - 1].uid);
        if (verb == "DELE") {
            m_deleted.insert(number);
            return send("+OK Marked to be deleted.");
        }
        send("-ERR Unknown command: " + verb);
    }

    // Empty: CAPA is an unknown command.
    QByteArray capabilities() const
    {
        QMutexLocker locker(&m_server.m_mutex);
        // USER is listed only when there is some other capability to list.
        if (!m_server.m_validToken && !m_server.m_pipelining)
            return {};
        QByteArray lines = "USER\r\n";
        if (m_server.m_validToken)
            lines += "SASL XOAUTH2\r\n";
        if (m_server.m_pipelining)
            lines += "PIPELINING\r\n";
        return lines;
    }

    // AUTH XOAUTH2 with the initial response on the line, as the client sends a short one.
    void authenticate(const QList<QByteArray> &words)
    {
        QMutexLocker locker(&m_server.m_mutex);
        // The token function runs after the lock is released, so it may call the server's locking
        // methods without deadlocking.
        const std::function<QByteArray()> validToken = m_server.m_validToken;
        const QString user = m_server.m_user;
        locker.unlock();
        const QByteArray token = validToken ? validToken() : QByteArray();
        // Only the one-line form "AUTH XOAUTH2 <base64>" is accepted; an AUTH without the initial
        // response is refused.
        const bool granted = !token.isEmpty() && words.size() == 3 && words[1].toUpper() == "XOAUTH2"
            && words[2] == net::xoauth2Response(user, token).toBase64();
        if (!granted)
            return send("-ERR [AUTH] Authentication failed.");
        m_userGiven = m_server.m_user.toUtf8();
        logIn(QByteArray(), true);
    }

    void logIn(const QByteArray &password, bool authenticated = false)
    {
        QMutexLocker locker(&m_server.m_mutex);
        if (!authenticated && (m_userGiven != m_server.m_user.toUtf8() || password != m_server.m_password.toUtf8())) {
            locker.unlock();
            return send("-ERR [AUTH] Authentication failed.");
        }
        m_loggedIn = true;
        // The session works on a copy, so messages added after login are seen only by the next
        // connection.
        m_maildrop = m_server.m_messages;
        locker.unlock();
        send("+OK Logged in.");
    }

    void stat()
    {
        qint64 count = 0;
        qint64 size = 0;
        for (int number = 1; number <= m_maildrop.size(); ++number) {
            if (!m_deleted.contains(number)) {
                ++count;
                // Sizes count the wire bytes as stored: stuffed, without the final "." line.
                size += m_maildrop[number - 1].wire.size();
            }
        }
        send("+OK " + QByteArray::number(count) + ' ' + QByteArray::number(size));
    }

    // One line per message not marked deleted: its number and what `field` gives.
    template <class Field>
    void listing(Field field)
    {
        QByteArray lines;
        for (int number = 1; number <= m_maildrop.size(); ++number) {
            if (!m_deleted.contains(number))
                lines += QByteArray::number(number) + ' ' + field(m_maildrop[number - 1]) + "\r\n";
        }
        multiLine("+OK", lines);
    }

    void multiLine(const QByteArray &status, const QByteArray &body)
    {
        // The body is expected to end in CRLF, so "." lands on a line of its own; an empty body
        // gives "+OK\r\n.\r\n".
        send(status + "\r\n" + body + '.');
    }

    void quit()
    {
        if (m_loggedIn) {
            QSet<int> deletedKeys;
            // Deleted numbers are turned into keys, so the shared list is pruned by identity even
            // when the test has added messages since login.
            for (int number : std::as_const(m_deleted))
                deletedKeys.insert(m_maildrop[number - 1].key);
            QMutexLocker locker(&m_server.m_mutex);
            m_server.m_messages.removeIf([&](const Message &m) { return deletedKeys.contains(m.key); });
        }
        send("+OK Logging out.");
        m_socket.disconnectFromHost();
        m_open = false;
    }

    FakePop3Server &m_server;
    QTcpSocket &m_socket;
    QByteArray m_buffer;
    QByteArray m_userGiven;
    bool m_loggedIn = false;
    bool m_open = true;
    bool m_stalled = false;
    QList<Message> m_maildrop;
    QSet<int> m_deleted;
};

FakePop3Server::FakePop3Server(const QString &user, const QString &password)
    : m_user(user)
    , m_password(password)
{
    // Waiting on the semaphore until run() has released it makes port() valid once the constructor
    // returns.
    start();
    m_listening.acquire();
}

FakePop3Server::~FakePop3Server()
{
    // Every loop on the server's thread checks m_stop within PollMs, which ends even a stalled
    // session, so wait() returns.
    m_stop = true;
    wait();
}

void FakePop3Server::addMessage(const QByteArray &wire, const QByteArray &uid)
{
    QMutexLocker locker(&m_mutex);
    // Keys start at 1 and are never reused; a uid passed in may match another message's, but the
    // key still tells them apart.
    const int key = ++m_messagesAdded;
    m_messages.append({wire, uid.isEmpty() ? "uid-" + QByteArray::number(key) : uid, key});
}

void FakePop3Server::setFault(const QByteArray &commandLine, Fault fault, const QByteArray &statusLine)
{
    QMutexLocker locker(&m_mutex);
    // A later fault for the same line replaces the earlier one.
    m_faults.insert(commandLine, {fault, statusLine});
}

void FakePop3Server::acceptXOAuth2(const std::function<QByteArray()> &validToken)
{
    QMutexLocker locker(&m_mutex);
    m_validToken = validToken;
}

void FakePop3Server::offerPipelining()
{
    QMutexLocker locker(&m_mutex);
    m_pipelining = true;
}

void FakePop3Server::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    m_faults.clear();
}

QList<QByteArray> FakePop3Server::commands() const
{
    QMutexLocker locker(&m_mutex);
    return m_commands;
}

QList<QByteArray> FakePop3Server::commandsAfterLogin() const
{
    const QList<QByteArray> all = commands();
    // Counts from the first STAT over all connections; empty when none was received.
    const qsizetype stat = all.indexOf("STAT");
    return stat < 0 ? QList<QByteArray>() : all.mid(stat);
}

QList<QByteArray> FakePop3Server::messages() const
{
    QMutexLocker locker(&m_mutex);
    QList<QByteArray> wires;
    for (const Message &message : m_messages)
        wires.append(message.wire);
    return wires;
}

int FakePop3Server::connectionCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_connections;
}

void FakePop3Server::run()
{
    QTcpServer listener;
    // Port 0 asks the system for a free port.
    listener.listen(QHostAddress::LocalHost, 0);
    m_port = listener.serverPort();
    m_listening.release();
    while (!m_stop) {
        if (!listener.waitForNewConnection(PollMs))
            continue;
        const std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
        {
            QMutexLocker locker(&m_mutex);
            // Counted before serving; further clients wait in the listener's queue until this
            // session ends.
            ++m_connections;
        }
        Session(*this, *socket).serve();
    }
}

} // namespace collectortest
