#include "proxy/Pop3Session.h"

#include "proxy/Pop3Command.h"

#include <QDeadlineTimer>
#include <QSet>
#include <shared_mutex>

namespace proxy {

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// A login keeps asking for the mailbox lock in slices this long, so that a server shutting
// down is not held up for the whole lock wait.
constexpr int LockPollSliceMs = 100;

constexpr unsigned stateBit(Pop3Session::State state)
{
    return 1u << unsigned(state);
}

constexpr unsigned AnyState = stateBit(Pop3Session::State::WaitingForUser)
    | stateBit(Pop3Session::State::WaitingForPass) | stateBit(Pop3Session::State::Transaction);
constexpr unsigned WaitingForUser = stateBit(Pop3Session::State::WaitingForUser);
constexpr unsigned WaitingForPass = stateBit(Pop3Session::State::WaitingForPass);
constexpr unsigned Transaction = stateBit(Pop3Session::State::Transaction);

} // namespace

// Searched from the top, in this order.
const Pop3Session::Command Pop3Session::Commands[] = {
    {"USER", &Pop3Session::user, WaitingForUser},
    {"PASS", &Pop3Session::pass, WaitingForPass},
    {"STAT", &Pop3Session::stat, Transaction},
    {"TOP", &Pop3Session::top, Transaction},
    {"LIST", &Pop3Session::list, Transaction},
    {"RETR", &Pop3Session::retr, Transaction},
    {"RSET", &Pop3Session::rset, Transaction},
    {"NOOP", &Pop3Session::noop, AnyState},
    {"UIDL", &Pop3Session::uidl, Transaction},
    {"DELE", &Pop3Session::dele, Transaction},
    {"QUIT", &Pop3Session::quit, AnyState},
    {"CAPA", &Pop3Session::capa, AnyState},
    // Where STLS is refused, the handler says why.
    {"STLS", &Pop3Session::stls, AnyState},
};

const Pop3Session::Command *Pop3Session::findCommand(const QString &word)
{
    for (const Command &command : Commands) {
        if (word == QLatin1String(command.word))
            return &command;
    }
    return nullptr;
}

Pop3Session::Pop3Session(TLocalUsers &users, TLogger &logger, Pop3Link &link, const Pop3ServerSettings &settings)
    : m_users(users)
    , m_logger(logger)
    , m_link(link)
    , m_mailBoxLockWaitMs(settings.mailBoxLockWaitMs)
    , m_tlsOffered(!settings.tls.isNull())
    , m_tlsRequired(settings.requireTls)
{
}

Pop3Session::~Pop3Session()
{
    if (m_mailBox)
        m_mailBox->Unlock();
}

void Pop3Session::greet()
{
    reply(QStringLiteral("+OK Postwick v1.0 Ready"));
}

void Pop3Session::handleLine(const QByteArray &bytes)
{
    const QString line = QString::fromUtf8(bytes);
    m_logger.Log(LogKind::Info, LogSource::Pop3, {}, QStringLiteral("RECV:") + loggableCommandLine(line));
    const Pop3CommandLine split = splitCommandLine(line);
    const Command *command = findCommand(split.word);
    m_refused = false;
    if (!command || (command->allowedStates & stateBit(m_state)) == 0)
        refuse(QStringLiteral("-ERR Unknown command"));
    else
        (this->*command->handler)(split.rest);
    m_badCommandsInRow = m_refused ? m_badCommandsInRow + 1 : 0;
    if (m_state == State::SigningOff) {
        reply(QStringLiteral("+OK Dozi Vuvizo signed off"));
        m_finished = true;
    }
}

void Pop3Session::rejectOverlongLine()
{
    ++m_badCommandsInRow;
    reply(QStringLiteral("-ERR Line too long"));
}

void Pop3Session::refuseFurtherCommands()
{
    reply(QStringLiteral("-ERR Too many bad commands"));
    m_finished = true;
}

void Pop3Session::reply(const QString &line)
{
    // Logged before it is sent, so the log never trails what the client has seen. A block
    // of several lines becomes one record per line, only the first marked.
    m_logger.Log(LogKind::Info, LogSource::Pop3, {}, QStringLiteral("XMIT:") + line);
    m_link.send(line.toUtf8() + LineEnd);
}

void Pop3Session::refuse(const QString &line)
{
    m_refused = true;
    reply(line);
}

void Pop3Session::noop(const QString &)
{
    reply(QStringLiteral("+OK"));
}

// What the server offers beyond the base commands (RFC 2449). USER is not offered where a
// plain-text login would be refused (RFC 2595), nor STLS where it would be.
void Pop3Session::capa(const QString &)
{
    QString list = QStringLiteral("+OK Capability list follows\r\n");
    if (plainLoginAllowed())
        list += QStringLiteral("USER\r\n");
    list += QStringLiteral("TOP\r\nUIDL\r\nPIPELINING\r\n");
    if (stlsAllowed())
        list += QStringLiteral("STLS\r\n");
    reply(list + QLatin1Char('.'));
}

void Pop3Session::stls(const QString &)
{
    if (!m_tlsOffered) {
        refuse(QStringLiteral("-ERR Unknown command"));
        return;
    }
    if (!stlsAllowed()) {
        refuse(m_tlsActive ? QStringLiteral("-ERR TLS is already active") : QStringLiteral("-ERR STLS only before login"));
        return;
    }
    reply(QStringLiteral("+OK Begin TLS negotiation"));
    const Pop3TlsStart started = m_link.startTls();
    if (started.discardedBytes > 0)
        m_logger.Log(LogKind::Warning, LogSource::Pop3, {started.discardedBytes},
                     QStringLiteral("Discarded %d bytes sent before the TLS handshake"));
    m_logger.Log(LogKind::Info, LogSource::Pop3, {started.description}, QStringLiteral("TLS started: %s"));
    // Nothing learnt before the handshake is trusted after it.
    m_tlsActive = true;
    m_userName.clear();
    m_state = State::WaitingForUser;
}

bool Pop3Session::stlsAllowed() const
{
    return m_tlsOffered && !m_tlsActive && m_state != State::Transaction;
}

bool Pop3Session::plainLoginAllowed() const
{
    return m_tlsActive || !m_tlsRequired;
}

void Pop3Session::user(const QString &rest)
{
    if (!plainLoginAllowed()) {
        refuse(QStringLiteral("-ERR [AUTH] Log in only after STLS"));
        return;
    }
    m_userName = rest;
    m_state = State::WaitingForPass;
    reply(QStringLiteral("+OK Please enter password"));
}

void Pop3Session::pass(const QString &rest)
{
    std::shared_ptr<TMailBox> mailBox;
    QString mailBoxName;
    bool userExists = false;
    QString passwordProblem;
    {
        // Only the look-up runs under the users list's lock: the wait for the mailbox below
        // may be long, and the main thread must be able to edit the list meanwhile.
        std::shared_lock usersLocked(m_users.lock());
        if (const TLocalUser *user = m_users.Authenticate(m_userName, rest)) {
            mailBox = user->MailBox;
            mailBoxName = user->MailBoxName();
        } else if (const TLocalUser *named = m_users.FindUser(m_userName)) {
            userExists = true;
            passwordProblem = named->PasswordProblem();
        }
    }
    if (!mailBox) {
        if (!passwordProblem.isEmpty())
            m_logger.Log(LogKind::Error, LogSource::Pop3, {m_userName, passwordProblem},
                         QStringLiteral("Login refused: the stored password of <%s> cannot be read (%s); "
                                        "nobody can log in to this mailbox until a new password is set"));
        else
            m_logger.Log(LogKind::Warning, LogSource::Pop3, {m_userName},
                         userExists ? QStringLiteral("Login refused: wrong password for <%s>")
                                    : QStringLiteral("Login refused: no user named <%s>"));
        if (userExists)
            m_state = State::SigningOff;
        refuse(QStringLiteral("-ERR [AUTH] Incorrect password."));
        return;
    }
    // The replies queued so far must not wait for the mailbox.
    m_link.flush();
    if (!waitForMailBoxLock(*mailBox)) {
        if (m_link.stopRequested())
            throw Pop3LinkError("server shutting down");
        m_logger.Log(LogKind::Warning, LogSource::Pop3, {qint64(m_mailBoxLockWaitMs), mailBoxName},
                     QStringLiteral("Login refused: mail box still locked after %d ms: <%s>"));
        m_state = State::SigningOff;
        refuse(QStringLiteral("-ERR [IN-USE] Mail box is in use."));
        return;
    }
    m_mailBox = std::move(mailBox);
    m_state = State::Transaction;
    m_mailBox->Scan();
    reply(QStringLiteral("+OK %1 has %2 messages (%3b)")
              .arg(mailBoxName, QString::number(m_mailBox->Count()),
                   QString::number(m_mailBox->TotalSize())));
}

// STAT, LIST and UIDL re-read the folder. The deletion marks of the session survive the
// re-read: mail clients such as fetchmail send "LIST n" before every RETR, and a re-read that
// dropped the marks would leave every message but the last on the proxy, to be fetched again.
void Pop3Session::rescan()
{
    QSet<QString> marked;
    for (const TStatMailRec &record : m_mailBox->Items())
        if (record.Deleted)
            marked.insert(record.FileName);
    m_mailBox->Scan();
    for (int n = 1; n <= m_mailBox->Count() && !marked.isEmpty(); ++n)
        if (marked.contains(m_mailBox->Items().at(n - 1).FileName))
            m_mailBox->MarkDeleted(n);
}

void Pop3Session::stat(const QString &)
{
    rescan();
    reply(QStringLiteral("+OK %1 %2").arg(m_mailBox->Count()).arg(m_mailBox->TotalSize()));
}

void Pop3Session::list(const QString &rest)
{
    listing(rest, &Pop3Session::sizeOf);
}

void Pop3Session::uidl(const QString &rest)
{
    listing(rest, &Pop3Session::uidOf);
}

void Pop3Session::listing(const QString &rest, QString (Pop3Session::*describe)(int n) const)
{
    const int n = numericArgument(rest, 0);
    rescan();
    if (n < 0 || n > m_mailBox->Count()) {
        refuse(QStringLiteral("-ERR Index out of bounds"));
        return;
    }
    if (n > 0) {
        reply(QStringLiteral("+OK %1 %2").arg(QString::number(n), (this->*describe)(n)));
        return;
    }
    // The whole listing goes out in one piece.
    QString block = QStringLiteral("+OK %1 %2\r\n").arg(m_mailBox->Count()).arg(m_mailBox->TotalSize());
    for (int i = 1; i <= m_mailBox->Count(); ++i)
        block += QStringLiteral("%1 %2\r\n").arg(QString::number(i), (this->*describe)(i));
    reply(block + QLatin1Char('.'));
}

QString Pop3Session::sizeOf(int n) const
{
    return QString::number(m_mailBox->MessageSize(n));
}

QString Pop3Session::uidOf(int n) const
{
    return m_mailBox->MessageUid(n);
}

void Pop3Session::retr(const QString &rest)
{
    const int n = numericArgument(rest, 0);
    if (!holdsMessage(n)) {
        refuse(QStringLiteral("-ERR Index out of bounds"));
        return;
    }
    m_mailBox->MessageFile(n, afterStatus(QStringLiteral("+OK %1 octets").arg(m_mailBox->MessageSize(n))));
}

void Pop3Session::top(const QString &rest)
{
    const int n = numericArgument(rest, 0);
    const int lines = qMax(0, numericArgument(rest, 1));
    if (!holdsMessage(n)) {
        refuse(QStringLiteral("-ERR Index out of bounds"));
        return;
    }
    m_mailBox->MessageTop(n, lines, afterStatus(QStringLiteral("+OK sending TOP")));
}

// The pieces of a message as the mailbox reads them, sent unlogged behind the status line.
// The status goes out with the first piece: a file that has gone ends the connection before
// any reply.
TMailBox::PieceSink Pop3Session::afterStatus(const QString &status)
{
    return [this, status, sent = false](QByteArrayView piece) mutable {
        if (!sent) {
            reply(status);
            sent = true;
        }
        if (!piece.isEmpty())
            m_link.send(piece.toByteArray());
    };
}

void Pop3Session::dele(const QString &rest)
{
    const int n = numericArgument(rest, 0);
    if (!holdsMessage(n)) {
        refuse(QStringLiteral("-ERR Index out of bounds"));
        return;
    }
    m_mailBox->MarkDeleted(n);
    reply(QStringLiteral("+OK Message %1 has been deleted").arg(n));
}

void Pop3Session::rset(const QString &)
{
    m_mailBox->ClearDeletions();
    reply(QStringLiteral("+OK RSET"));
}

void Pop3Session::quit(const QString &)
{
    if (m_state == State::Transaction)
        m_mailBox->CommitDeletions();
    m_state = State::SigningOff;
}

bool Pop3Session::holdsMessage(int n) const
{
    return n >= 1 && n <= m_mailBox->Count();
}

bool Pop3Session::waitForMailBoxLock(TMailBox &mailBox) const
{
    const QDeadlineTimer deadline(qMax(0, m_mailBoxLockWaitMs));
    while (!m_link.stopRequested()) {
        const int sliceMs = int(qMin<qint64>(LockPollSliceMs, deadline.remainingTime()));
        if (mailBox.Lock(sliceMs)) {
            // A shutdown frees every lock: one freed that way is not the client's to take.
            if (!m_link.stopRequested())
                return true;
            mailBox.Unlock();
            return false;
        }
        if (deadline.hasExpired())
            return false;
    }
    return false;
}

} // namespace proxy
