#pragma once

#include "proxy/Accounts.h"
#include "proxy/Logger.h"
#include "proxy/MailBox.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

namespace proxy {

// A reply that could not be delivered: the client went away, took nothing for too long,
// or the server is shutting down.
class Pop3LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a session needs from its connection.
class Pop3Link {
public:
    virtual ~Pop3Link() = default;
    // Sends the bytes whole; throws Pop3LinkError when the client cannot take them.
    virtual void send(const QByteArray &bytes) = 0;
    // Whether the server is shutting down: a login waiting for a mailbox gives up then.
    virtual bool stopRequested() const = 0;
};

// The POP3 dialogue of one connection: the state, the login and the logged-in mailbox.
// Every line sent is logged "XMIT:" + line, every line received "RECV:" + line, except
// that a line carrying a password (PASS, AUTH, however spelled) is logged as its word
// alone. Message bodies are not logged.
//
// A logged-in session holds its mailbox's lock until the session is destroyed, however
// the connection ends; deletions reach the disk only through QUIT. A failing store
// operation throws MailBoxError out of handleLine, and the caller ends the connection.
class Pop3Session {
public:
    enum class State { WaitingForUser = 0, WaitingForPass = 1, Transaction = 2, SigningOff = 3 };

    Pop3Session(TLocalUsers &users, TLogger &logger, Pop3Link &link, int mailBoxLockWaitMs);
    ~Pop3Session();
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    void greet();
    // Answers one received line (without its line end).
    void handleLine(const QByteArray &bytes);
    void rejectOverlongLine();

    State state() const { return m_state; }
    // True once the sign-off line is sent: the connection is to be closed.
    bool finished() const { return m_finished; }

private:
    using Handler = void (Pop3Session::*)(const QString &rest);
    // One entry of the command table: the word, what carries it out and where it is allowed.
    struct Command {
        const char *word;
        Handler handler;
        unsigned allowedStates; // bit n allows state n
    };
    static const Command Commands[];
    // The table's entry for the upper-cased word, searched from the top; none when absent.
    static const Command *findCommand(const QString &word);

    void reply(const QString &line);
    void rescan();
    void sendUnlogged(const QByteArray &bytes);

    void noop(const QString &rest);
    void capa(const QString &rest);
    void user(const QString &rest);
    void pass(const QString &rest);
    void stat(const QString &rest);
    void list(const QString &rest);
    void uidl(const QString &rest);
    void retr(const QString &rest);
    void top(const QString &rest);
    void dele(const QString &rest);
    void rset(const QString &rest);
    void quit(const QString &rest);

    // LIST and UIDL: one message, or the whole listing in one block.
    void listing(const QString &rest, QString (Pop3Session::*describe)(int n) const);
    QString sizeOf(int n) const;
    QString uidOf(int n) const;
    bool holdsMessage(int n) const;
    bool waitForMailBoxLock(TMailBox &mailBox) const;

    TLocalUsers &m_users;
    TLogger &m_logger;
    Pop3Link &m_link;
    int m_mailBoxLockWaitMs;

    State m_state = State::WaitingForUser;
    bool m_finished = false;
    QString m_userName;
    // Set by a successful login: this session then holds the mailbox's lock.
    std::shared_ptr<TMailBox> m_mailBox;
};

} // namespace proxy
