#pragma once

#include "proxy/Accounts.h"
#include "proxy/Logger.h"
#include "proxy/MailBox.h"
#include "proxy/Pop3ServerSettings.h"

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

// How a TLS handshake after STLS went: the bytes the client had sent before it, which were
// dropped unread, and the protocol and cipher agreed on.
struct Pop3TlsStart {
    qint64 discardedBytes = 0;
    QString description;
};

// What a session needs from its connection.
class Pop3Link {
public:
    virtual ~Pop3Link() = default;
    // Queues the bytes behind the replies not yet sent. The queue goes out whole and in
    // order before the connection waits for the client, or sooner when it grows long.
    // Throws Pop3LinkError when the client cannot take them.
    virtual void send(const QByteArray &bytes) = 0;
    // Sends the queue now: before a wait that may be long.
    virtual void flush() = 0;
    // Drops what the client sent and no command has read yet, sends the queue (which ends
    // with the reply to STLS), then runs the server side of the TLS handshake. Throws
    // Pop3LinkError when the handshake fails.
    virtual Pop3TlsStart startTls() = 0;
    // Whether the server is shutting down: a login waiting for a mailbox gives up then.
    virtual bool stopRequested() const = 0;
};

// The POP3 dialogue of one connection: the state, the login and the logged-in mailbox.
// Every line sent is logged "XMIT:" + line, every line received "RECV:" + line, except
// that a line carrying a password (PASS, AUTH, however spelled) is logged as its word
// alone. Message bodies are not logged.
//
// Replies go through the link's queue, so that commands a client pipelines are answered in
// order and in few writes. STLS is offered when the settings carry a TLS identity; it
// starts the dialogue afresh, as RFC 2595 asks.
//
// A logged-in session holds its mailbox's lock until the session is destroyed, however
// the connection ends; deletions reach the disk only through QUIT. A failing store
// operation throws MailBoxError out of handleLine, and the caller ends the connection.
class Pop3Session {
public:
    enum class State { WaitingForUser = 0, WaitingForPass = 1, Transaction = 2, SigningOff = 3 };

    // Takes from the settings the mailbox lock wait and whether STLS is offered or required.
    Pop3Session(TLocalUsers &users, TLogger &logger, Pop3Link &link, const Pop3ServerSettings &settings);
    ~Pop3Session();
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    void greet();
    // Answers one received line (without its line end).
    void handleLine(const QByteArray &bytes);
    void rejectOverlongLine();
    // Commands answered with -ERR (or lines too long) since the last one carried out; a
    // client that keeps sending them is abusive or lost.
    int badCommandsInRow() const { return m_badCommandsInRow; }
    // Says so and ends the dialogue, for a client dropped for bad commands.
    void refuseFurtherCommands();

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
    // A -ERR reply: the command counts as bad.
    void refuse(const QString &line);
    TMailBox::PieceSink afterStatus(const QString &status);
    void rescan();

    void noop(const QString &rest);
    void capa(const QString &rest);
    void stls(const QString &rest);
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
    bool stlsAllowed() const;
    bool plainLoginAllowed() const;
    bool waitForMailBoxLock(TMailBox &mailBox) const;

    TLocalUsers &m_users;
    TLogger &m_logger;
    Pop3Link &m_link;
    int m_mailBoxLockWaitMs;
    bool m_tlsOffered;
    // Set by RequireTLS even without an identity: then nobody logs in, rather than in clear.
    bool m_tlsRequired;
    bool m_tlsActive = false;

    State m_state = State::WaitingForUser;
    bool m_finished = false;
    bool m_refused = false; // the command being answered was refused
    int m_badCommandsInRow = 0;
    QString m_userName;
    // Set by a successful login: this session then holds the mailbox's lock.
    std::shared_ptr<TMailBox> m_mailBox;
};

} // namespace proxy
