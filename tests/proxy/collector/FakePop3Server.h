#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QTcpSocket;

namespace collectortest {

// What the server does with one command line instead of answering it.
enum class Fault {
    Refuse, // sends the given status line
    Drop,   // closes the connection without a word
    Stall,  // says nothing more, until the client goes away
    Skip,   // leaves this one line unanswered and answers the next ones
    Twice,  // sends its answer twice
};

// A remote POP3 server for one account on 127.0.0.1 (a free port), on its own thread,
// serving one connection at a time. It keeps a maildrop across connections: DELE marks a
// message, QUIT removes the marked ones, a connection that ends without QUIT removes
// nothing. Every command line it receives is recorded; single command lines can be given a
// fault instead of their answer.
class FakePop3Server : public QThread {
public:
    FakePop3Server(const QString &user, const QString &password);
    ~FakePop3Server() override;

    quint16 port() const { return m_port; }

    // `wire` is the message as sent after RETR's status line: CR LF line ends, lines that
    // begin with "." already stuffed, without the final "." line. Without a uid the message
    // gets one no other message has.
    void addMessage(const QByteArray &wire, const QByteArray &uid = {});
    // The command line exactly as the client sends it, e.g. "RETR 2" or "UIDL".
    void setFault(const QByteArray &commandLine, Fault fault, const QByteArray &statusLine = {});
    void clearFaults();
    // From now on CAPA lists SASL XOAUTH2 and AUTH XOAUTH2 logs the user in with the access
    // token validToken gives when the AUTH line arrives (and no other), as a mail server asks
    // its provider; USER/PASS stays as it was. validToken runs on the server's thread.
    void acceptXOAuth2(const std::function<QByteArray()> &validToken);
    // From now on CAPA lists PIPELINING.
    void offerPipelining();

    // Every command line received, in order, over all connections.
    QList<QByteArray> commands() const;
    // Command lines from the first STAT on (what follows a successful login).
    QList<QByteArray> commandsAfterLogin() const;
    // The messages still in the maildrop, in order.
    QList<QByteArray> messages() const;
    int connectionCount() const;

protected:
    void run() override;

private:
    struct Message {
        QByteArray wire;
        QByteArray uid;
        int key = 0; // tells messages apart, whatever their uids
    };
    class Session;

    mutable QMutex m_mutex; // guards everything below that the test thread reads or changes
    QString m_user;
    QString m_password;
    std::function<QByteArray()> m_validToken;
    bool m_pipelining = false;
    QList<Message> m_messages;
    QHash<QByteArray, QPair<Fault, QByteArray>> m_faults;
    QList<QByteArray> m_commands;
    int m_connections = 0;
    int m_messagesAdded = 0;

    std::atomic<quint16> m_port{0};
    QSemaphore m_listening;
    std::atomic<bool> m_stop{false};
};

} // namespace collectortest
