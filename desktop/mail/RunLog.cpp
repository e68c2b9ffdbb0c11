/*
 * Numbers a run's log entries and passes each entry and status to the listener as it is made, and
 * holds the two steps shared by the runs: the refusal while a mail client runs, and the report of
 * a run that failed.
 */
#include "desktop/mail/RunLog.h"

#include "desktop/mail/ReceiveRun.h"
#include "i18n/Placeholders.h"
#include "platform/os/MailClients.h"

namespace desktop {

namespace {

const QString StatusOk = QStringLiteral("Ok");

} // namespace

void RunLog::clear()
{
    // The listener hears of the cleared log before the count resets, so the next add reports entry
    // 0.
    m_listener.logCleared();
    m_entries = 0;
}

int RunLog::add(const QString &text)
{
    // Post-increment: the first entry after clear is 0, the next 1.
    const int entry = m_entries++;
    m_listener.logEntry(entry, text);
    return entry;
}

void RunLog::ok(int entry)
{
    m_listener.entryStatus(entry, StatusOk, QString());
}

void RunLog::done(int entry)
{
    m_listener.entryStatus(entry, m_texts.done, QString());
}

void RunLog::failed(int entry, const QString &detail)
{
    // m_texts is a reference, so the texts it was built with must outlive the log.
    mark(entry, m_texts.error, detail);
}

void RunLog::mark(int entry, const QString &status, const QString &detail)
{
    m_listener.entryStatus(entry, status, detail);
}

bool refusedForRunningMailClient(RunListener &listener, const ReceiveTexts &texts,
                                 const os::MailClientSources &mailClients)
{
    // An empty optional means no listed mail client is running and the run may go on.
    const std::optional<QString> client = os::CheckMailClientClosed(mailClients);
    if (!client)
        return false;
    // The running client's name fills the <%client> placeholder of the close text.
    listener.mailClientRunning(texts.closeClientCaption,
                               i18n::fillPlaceholder(texts.closeClient, QStringLiteral("client"), *client));
    return true;
}

void reportRunFailure(RunListener &listener, const QString &reason)
{
    // runFailed comes before runEnded, the order the listener expects.
    listener.runFailed(reason);
    listener.runEnded();
}

} // namespace desktop
