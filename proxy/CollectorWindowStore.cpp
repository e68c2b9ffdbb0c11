#include "proxy/CollectorSession.h"

#include "proxy/CollectorMessage.h"
#include "platform/os/DurableBatch.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

// Storing a window: its fetched spool files become messages of the mailbox, durably and
// recorded, before any of them is deleted on the server.
namespace proxy {

using collector::errorText;

namespace {

// A wait for the mailbox lock looks at the stop request this often.
constexpr int LockSliceMs = 100;

// A message file shorter than its text (the disk filled up under a write that still
// reported success) is no stored message: it goes, and the message stays on its server.
void checkStoredWhole(const TMailBox &box, const QString &name, qint64 expectedBytes)
{
    const QString path = box.Path() + name;
    if (QFileInfo(path).size() == expectedBytes)
        return;
    QFile::remove(path);
    throw MailBoxError(QStringLiteral("the message file %1 was not written whole").arg(path).toStdString());
}

// Holds a taken mailbox lock until the scope ends, whatever way it ends.
class TakenMailBoxLock {
public:
    explicit TakenMailBoxLock(TMailBox &box) : m_box(box) {}
    ~TakenMailBoxLock() { m_box.Unlock(); }
    TakenMailBoxLock(const TakenMailBoxLock &) = delete;
    TakenMailBoxLock &operator=(const TakenMailBoxLock &) = delete;

private:
    TMailBox &m_box;
};

} // namespace

// The fetched messages of the window become messages of the mailbox together, under one
// mailbox lock: their files flushed to disk in one batch, their ids recorded as pending with
// the names they are to get, named, the folder flushed once, and their ids recorded as
// stored, all before any DELE. Answers false when the mailbox lock was not to be had.
bool CollectorSession::storeFetched(Window &window)
{
    QList<Message *> fetched;
    for (Message &message : window) {
        if (message.fate != Message::Fate::Fetched)
            continue;
        note(message, LogKind::Info, {qint64(message.number), m_entry.mailBoxName},
             QStringLiteral("putting message %d to <%s> mailbox"));
        fetched.append(&message);
    }
    if (fetched.isEmpty())
        return true;
    if (!lockMailBox()) {
        for (Message *message : std::as_const(fetched))
            noteStoreError(*message, QStringLiteral("can't lock mailbox"));
        m_result.stopped = m_result.stopped || m_stopRequested();
        return false;
    }
    TakenMailBoxLock taken(*m_entry.mailBox);
    adoptAll(fetched);
    return true;
}

void CollectorSession::adoptAll(const QList<Message *> &fetched)
{
    if (!flushSpools(fetched))
        return;
    QStringList names;
    try {
        names = m_entry.mailBox->FreeNames(int(fetched.size()));
    } catch (const MailBoxError &e) {
        for (Message *message : fetched)
            noteStoreError(*message, errorText(e));
        return;
    }
    const std::optional<QString> recordError = recordPending(fetched, names);
    const QList<Message *> named = nameAll(fetched, names);
    // Until the folder is on disk the new names may not survive a crash: nothing is deleted.
    QString why;
    const bool durable = os::syncFolder(m_entry.mailBox->Path(), &why);
    reached(CollectorStep::FolderFlushed);
    for (Message *message : named) {
        if (!durable) {
            noteStoreError(*message, why);
            continue;
        }
        message->fate = Message::Fate::Stored;
        note(*message, LogKind::Info, {qint64(message->number), m_entry.mailBoxName},
             QStringLiteral("message %d is in <%s> mailbox"));
    }
    recordStored(fetched, recordError);
}

bool CollectorSession::flushSpools(const QList<Message *> &fetched)
{
    QList<int> handles;
    for (const Message *message : fetched)
        handles.append(message->spool->handle());
    QString why;
    if (!os::syncFilesTogether(handles, &why)) {
        for (Message *message : fetched)
            noteStoreError(*message, why);
        return false;
    }
    reached(CollectorStep::SpoolsFlushed);
    return true;
}

// One write, before any file is named: should the program die while they are named, the
// next connection finds out from the names which messages were stored. A record that
// cannot be written is no reason to keep the mail back; its error is answered.
std::optional<QString> CollectorSession::recordPending(const QList<Message *> &fetched, const QStringList &names)
{
    if (!m_recordInUse)
        return std::nullopt;
    QList<CollectorRecord::Pending> entries;
    for (qsizetype i = 0; i < fetched.size(); ++i)
        entries.append({fetched[i]->uid, names[i], fetched[i]->spool->bytesWritten()});
    try {
        m_record.addPending(entries);
    } catch (const CollectorRecordError &e) {
        return errorText(e);
    }
    reached(CollectorStep::PendingRecorded);
    return std::nullopt;
}

// The spool files take their names; answers those that were named whole.
QList<CollectorSession::Message *> CollectorSession::nameAll(const QList<Message *> &fetched, const QStringList &names)
{
    TMailBox &box = *m_entry.mailBox;
    QList<Message *> named;
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        Message &message = *fetched[i];
        message.spool->close();
        try {
            box.AdoptAs(message.spool->path(), names[i], message.spool->messageBytes());
            message.spool->adopted();
            checkStoredWhole(box, names[i], message.spool->bytesWritten());
            named.append(&message);
            reached(CollectorStep::MessageNamed);
        } catch (const MailBoxError &e) {
            noteStoreError(message, errorText(e));
        }
    }
    return named;
}

// Written through before the DELEs: should the program die before QUIT, the next
// connection deletes these messages without storing them again, whatever became of their
// files meanwhile. A record that cannot be written is logged after the last stored
// message's lines.
void CollectorSession::recordStored(const QList<Message *> &fetched, std::optional<QString> recordError)
{
    if (!m_recordInUse)
        return;
    QSet<QByteArray> stored;
    Message *last = fetched.last();
    for (Message *message : fetched) {
        if (message->fate == Message::Fate::Stored) {
            stored.insert(message->uid);
            last = message;
        }
    }
    try {
        m_record.settlePending(stored);
    } catch (const CollectorRecordError &e) {
        recordError = recordError.value_or(errorText(e));
    }
    if (recordError)
        note(*last, LogKind::Error, {*recordError}, QStringLiteral("%s"));
    else
        reached(CollectorStep::StoredRecorded);
}

void CollectorSession::reached(CollectorStep step)
{
    if (m_settings.stepReached)
        m_settings.stepReached(step);
}

// Waits for the mailbox lock up to its wait, in slices that look at the stop request.
bool CollectorSession::lockMailBox()
{
    const QDeadlineTimer deadline(qMax(0, m_settings.mailBoxLockWaitMs));
    for (;;) {
        if (m_entry.mailBox->Lock(int(qMin<qint64>(LockSliceMs, deadline.remainingTime()))))
            return true;
        if (deadline.hasExpired() || endRequested())
            return false;
    }
}

} // namespace proxy
