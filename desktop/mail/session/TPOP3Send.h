#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/net/LineTransport.h"
#include "platform/net/Security.h"
#include "platform/net/TlsCertificate.h"

namespace net {
class Pop3Client;
struct Pop3PipelineAnswer;
struct Pop3PipelineCommand;
struct Pop3PipelineResult;
}

namespace desktop {

// One operation of a batch (TPOP3Send::Batch): Stat, Top(number, lines), Dele(number), or
// the whole listing of List(0) or Uidl(0).
struct MailboxStep {
    enum class Kind { Stat, Top, Dele, List, Uidl };

    Kind kind = Kind::Stat;
    int number = 0;
    int lines = 0;
    // For Top: the message's size from the listing (0 when not known), which paces a window;
    // for List and Uidl: the answer's expected size.
    qint64 listedSizeBytes = 0;

    static MailboxStep stat() { return {Kind::Stat, 0, 0, 0}; }
    static MailboxStep top(int number, int lines, qint64 listedSizeBytes = 0)
    {
        return {Kind::Top, number, lines, listedSizeBytes};
    }
    static MailboxStep dele(int number) { return {Kind::Dele, number, 0, 0}; }
    // The listings of every message; messageCount (from STAT) paces the answer.
    static MailboxStep list(int messageCount = 0) { return {Kind::List, 0, 0, listingGuessBytes(messageCount)}; }
    static MailboxStep uidl(int messageCount = 0) { return {Kind::Uidl, 0, 0, listingGuessBytes(messageCount)}; }

private:
    // A listing line is a number, a blank, a size or an id of up to 70 characters.
    static qint64 listingGuessBytes(int messageCount) { return qint64(messageCount) * 32 + 16; }
};

// The most of one header (the answer to TOP) a session keeps by default: far beyond any
// header a mail program writes, small enough that a server sending an endless one costs
// little.
inline constexpr qsizetype SessionHeaderCapBytes = qsizetype(1) << 20;
// The most of any other answer kept in memory (a listing, a whole message) by default.
inline constexpr qsizetype SessionAnswerCapBytes = qsizetype(64) << 20;

// The port setting of a session: decimal text, or the service name "pop3" (port 110),
// blanks around it ignored. None for anything else, 0 included.
std::optional<quint16> pop3PortNumber(const QString &port);

// A mailbox session: the ten mailbox operations every desktop run uses on an account, over
// POP3. Adapters for other kinds of account derive from it and replace the operations.
//
// No operation throws. Each returns true when the server's status line answering it begins
// "+OK"; on every failure it returns false and ResultString says why: the server's status
// line when the server refused, otherwise the reason (unreachable host, time-out, broken
// connection, stop, an answer that breaks the protocol). The texts never hold the password.
//
// One thread uses a session at a time, the one that calls Login (its connection lives on
// that thread). The stop request is the only part another thread reaches.
class TPOP3Send {
public:
    // Asked while an operation waits for the server's answer: once it answers true, the
    // wait ends within about a second (an answer already on its way, such as the one to
    // QUIT, still arrives) and the operation fails. Connecting is not cut short: it ends
    // by Timeout. Must be safe to call from the session's thread while another thread sets
    // what it reads (an atomic flag).
    using StopRequest = std::function<bool()>;
    // Receives each step of a batch as it is answered: its position in the batch and the
    // result the lone operation would have returned, with ResultString, FullResult, StatCount
    // and StatSize filled as that operation fills them. Must not throw.
    using StepHandler = std::function<void(int index, bool ok)>;

    TPOP3Send();
    virtual ~TPOP3Send();

    TPOP3Send(const TPOP3Send &) = delete;
    TPOP3Send &operator=(const TPOP3Send &) = delete;

    // Settings, filled before Login.
    QString Host = QStringLiteral("localhost");
    QString Port = QStringLiteral("pop3");
    QString Username;
    QString Password;
    // 0: APOP when the greeting carries a time stamp, USER/PASS when it has none or when
    // the server refuses the APOP login (the session is still unauthenticated then);
    // 1: USER/PASS only; 2: APOP only, failing when the greeting has no time stamp.
    int AuthType = 0;
    // auto (TLS on 995, else STLS when the server's CAPA offers it), none (plain text, no
    // CAPA), starttls (STLS required: without it nothing of the login is sent) or tls.
    net::Security SecurityMode = net::Security::None;
    // The pinned certificate's SHA-256 fingerprint in hex (colons, blanks, case ignored):
    // that certificate is accepted whatever its chain, any other refused. Empty: the
    // certificate must verify against the system's authorities and the host name.
    QString Fingerprint;
    // Password: AuthType's logins, with AUTH PLAIN in place of USER/PASS when the server
    // offers it. OAuth2: AUTH XOAUTH2 with Username and the token AccessToken gives when
    // Login asks (AuthType and Password are then not used).
    enum class AuthMethod { Password, OAuth2 };
    AuthMethod Auth = AuthMethod::Password;
    std::function<QByteArray()> AccessToken;
    // Milliseconds: how long connecting, and every wait for the server's next bytes, may
    // take.
    int Timeout = 300000;
    // Milliseconds: how long the greeting may take, and one answer in all (however steadily
    // its bytes come); a passed deadline fails the operation and closes the connection.
    int GreetingTimeout = net::ConnectionSettings::DefaultGreetingTimeoutMsecs;
    int AnswerDeadline = net::ConnectionSettings::DefaultAnswerDeadlineMsecs;
    // Whether a batch may send its commands ahead of their answers when the server offers
    // PIPELINING (RFC 2449); off: one command at a time, as the lone operations.
    bool Pipelining = true;
    // Asked by Login once the connection is set up as SecurityMode says and before anything
    // of the login is sent, with whether TLS protects it: an empty answer goes on, any other
    // text refuses the login with that text as ResultString (and closes the connection).
    // Unset: nothing is asked.
    std::function<QString(bool encrypted)> SecurityCheck;
    // The most of a header (Top) kept, and of every other multi-line answer (List, Retr,
    // Uidl): a longer answer fails its operation ("larger than") and ends the session. Taken
    // by Login and by each Top.
    qsizetype MaxHeaderBytes = SessionHeaderCapBytes;
    qsizetype MaxAnswerBytes = SessionAnswerCapBytes;
    // Taken by Login for the connection it opens.
    void setStopRequest(StopRequest stopRequested) { m_stopRequested = std::move(stopRequested); }

    // The operations, in this order in every kind of session.
    // Closes any previous connection, connects, reads the greeting, sets up TLS as
    // SecurityMode says and logs in. Resets StatCount and StatSize to 0 first. A TLS or
    // certificate failure's ResultString names the host and the reason; LastCertificate()
    // then holds the refused certificate.
    virtual bool Login();
    // QUIT (deletions of the session take effect), then closes the connection.
    // QuitAccepted() tells whether the server answered it +OK: only then did the session's
    // deletions take effect.
    virtual void Logout();
    virtual bool Reset();
    virtual bool NoOp();
    // StatCount and StatSize from the positive answer (0 where a number cannot be read).
    virtual bool Stat();
    // number 0: the listing of every message into FullResult ("number size" lines as sent);
    // otherwise the single-line answer for that message.
    virtual bool List(int number);
    virtual bool Retr(int number);
    virtual bool Dele(int number);
    // The header, the empty line after it and the first `lines` lines of the body.
    virtual bool Top(int number, int lines);
    // number 0: every message's unique id into FullResult; otherwise a single-line answer.
    virtual bool Uidl(int number);

    // The steps in order, each handed to onEach with its answer, so that the caller sees
    // what calling the operations one after another would have shown. This class, on the
    // POP3 connection its Login opened, sends the commands ahead of their answers when
    // Pipelining is on and the server offers it (the bytes in flight bounded); otherwise,
    // and in adapters, the operations run one at a time. An answer is handed over only once
    // it is known to answer its own command (net::Pop3PipelinePacing::InStepWindows): the
    // headers in groups of at most 32 MiB at the header cap, each group closed by a LIST of
    // its last message whose answer proves the step; other steps a window at a time. A
    // server that leaves a command unanswered (or answers one twice) breaks the batch
    // instead of shifting the later answers onto other commands. A batch that breaks (an
    // answer missing or out of step, a time-out, a connection closed, an answer out of
    // protocol) fails the first step not handed over with the reason and closes the
    // connection; none of the answers held is handed over, and no command sent and not
    // answered is taken as done: the steps after it run as lone operations on the closed
    // connection and fail like them. Once the stop request answers true the batch ends within
    // about a second: no lone operation starts, and a pipelined batch ends at its next wait
    // for the server (the first step not handed over fails; the steps after it are not
    // handed over). Returns how many steps reached onEach.
    virtual int Batch(const QList<MailboxStep> &steps, const StepHandler &onEach);

    // Results.
    int StatCount() const { return m_statCount; }
    qint64 StatSize() const { return m_statSize; }
    // The last status line received, or why the last operation failed.
    const QString &ResultString() const { return m_resultString; }
    // The lines of the last multi-line answer as raw bytes without their line ends, the
    // stuffed "." of a line removed and the terminating "." line left out; for a message
    // they are what the MIME decoding takes. A multi-line answer that breaks off keeps the
    // lines that arrived, and its operation fails: a cut message or header is never taken
    // for a whole one.
    const QList<QByteArray> &FullResult() const { return m_fullResult; }
    // Whether the last Logout's QUIT was answered +OK (false before any Logout).
    bool QuitAccepted() const { return m_quitAccepted; }
    // Whether the connection is protected by TLS (a run logs it when it is not).
    bool Encrypted() const;
    // Whether the session still stands: false once the connection is gone (closed by either
    // side, broken, or never made), when every further operation fails. An adapter that
    // cannot tell answers true.
    virtual bool Connected() const;
    // The certificate the last failed Login refused, for a window that offers to trust it.
    const std::optional<net::CertificateInfo> &LastCertificate() const { return m_lastCertificate; }

protected:
    // Adapters fill the results the same way.
    int m_statCount = 0;
    qint64 m_statSize = 0;
    QString m_resultString;
    QList<QByteArray> m_fullResult;

private:
    template <class Step> bool exchange(Step step);
    void takeStat(QByteArrayView positiveText);
    bool runStep(const MailboxStep &step);
    void takeAnswer(const MailboxStep &step, const net::Pop3PipelineCommand &command,
                    const net::Pop3PipelineAnswer &answer);
    void takeBrokenBatch(const MailboxStep &step, const net::Pop3PipelineCommand &command,
                          const net::Pop3PipelineResult &result);
    int batchOneAtATime(const QList<MailboxStep> &steps, int first, const StepHandler &onEach);
    int batchPipelined(const QList<MailboxStep> &steps, const StepHandler &onEach);
    int runPipeline(const QList<MailboxStep> &steps, bool pipelining, const StepHandler &onEach);
    bool serverPipelines();
    bool stopRequested() const { return m_stopRequested && m_stopRequested(); }
    bool singleLine(const QByteArray &command);
    bool multiLine(const QByteArray &command);
    void authenticate();
    void passwordLogin();
    net::Pop3Client &client();

    StopRequest m_stopRequested;
    std::unique_ptr<net::Pop3Client> m_client;
    std::optional<net::CertificateInfo> m_lastCertificate;
    std::optional<bool> m_serverPipelines;  // asked once per login
    bool m_quitAccepted = false;
};

} // namespace desktop
