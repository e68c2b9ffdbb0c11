/*
 * Prepares and times one postwick collection against a Dovecot mailbox. fillRemoteMailbox delivers
 * the messages and checks over POP3 that Dovecot lists them all. CollectionRun registers a local
 * mailbox and one entry for the given port; start launches the program and waits for the log line
 * that marks the beginning, and waitUntilComplete waits for the line that marks the end. The run
 * timer starts only once the beginning line appears, so the seconds returned leave out program
 * start-up, and start must be called before waitUntilComplete.
 */
#include "bench/proxy/CollectionRun.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/ServerSupport.h"
#include "platform/net/Pop3Client.h"

#include <stdexcept>

namespace bench {

namespace {

const QString LocalMailbox = QStringLiteral("collected");

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

void fillRemoteMailbox(testsupport::DovecotServer &dovecot, const QString &user, const QString &password,
                       const QList<QByteArray> &messages)
{
    // Each message is taken by value so that replace changes a copy and not the caller's list; its
    // CRLF line ends become LF before it is delivered.
    for (QByteArray message : messages)
        dovecot.addMessage(user, message.replace("\r\n", "\n"));
    net::Pop3Client client;
    client.connectToServer(testsupport::LoopbackHost, dovecot.pop3Port());
    client.login(user, password);
    // STAT's count must equal the number delivered; a shortfall throws before any timing begins.
    if (client.stat().count != messages.size())
        fail(QStringLiteral("Dovecot does not list the %1 messages delivered").arg(messages.size()));
    client.quit();
}

// m_folder and m_log are built from m_postwick, which works because the header declares m_postwick
// before both of them.
CollectionRun::CollectionRun(const QString &program, quint16 port, const QString &login, const QString &password)
    : m_postwick(program)
    , m_folder(m_postwick.addUser(LocalMailbox, QStringLiteral("local-pass")))
    , m_log(m_postwick.logPath())
{
    m_postwick.addEntry(LocalMailbox, testsupport::LoopbackHost, port, login, password);
}

void CollectionRun::start(int timeoutMsecs)
{
    m_sinceLaunch.start();
    // Interval set to 0 in the [MultiPOP] section launches the program for a single collection.
    m_postwick.launch({{QStringLiteral("MultiPOP"), {{QStringLiteral("Interval"), QStringLiteral("0")}}}});
    if (!m_log.waitFor("Collecting mail...", timeoutMsecs))
        fail(QStringLiteral("postwick started no collection"));
    // The run timer starts only after the log shows the collection beginning.
    m_run.start();
}

double CollectionRun::waitUntilComplete(int timeoutMsecs)
{
    if (!m_log.waitFor("Collecting mail complete", timeoutMsecs))
        fail(QStringLiteral("postwick did not complete its collection"));
    return double(m_run.nsecsElapsed()) / 1e9;
}

} // namespace bench
