#include "desktop/mail/ReceiveRun.h"

#include "desktop/mail/DataModule.h"
#include "desktop/mail/ReceivedHeader.h"
#include "filter/Filter.h"
#include "filter/FilteredMarker.h"
#include "filter/RawHeaderFields.h"
#include "filter/HeaderToClassify.h"
#include "filter/Verdict.h"
#include "i18n/Placeholders.h"
#include "i18n/Translator.h"
#include "platform/mime/MimeHeader.h"
#include "platform/os/CaughtException.h"

namespace desktop {

namespace {

// The headers asked for in one batch: enough to keep a distant server busy, few enough that
// a mailbox of any count never holds all its steps in memory at once.
constexpr int MessagesPerBatch = 1000;

// The header a row keeps, for the views, "Retrieve body" and the dialogs: whole lines up to
// RowHeaderMaxChars. Classification has seen the whole header already, and a header copy is
// built from the server's own lines; a run of headers near the header cap would otherwise
// keep hundreds of megabytes in the boxes.
QString rowHeaderText(const QString &text)
{
    if (text.size() <= RowHeaderMaxChars)
        return text;
    const qsizetype lastLineEnd = text.lastIndexOf(QStringLiteral("\r\n"), RowHeaderMaxChars - 2);
    return lastLineEnd < 0 ? text.left(RowHeaderMaxChars) : text.left(lastLineEnd + 2);
}

} // namespace

ReceiveTexts receiveTexts(const i18n::TTranslator *translator)
{
    ReceiveTexts t;
    if (!translator)
        return t;
    t.identityEntry = translator->Translate(QStringLiteral("ReceivingIdentityMailCaption"), t.identityEntry);
    t.login = translator->Translate(QStringLiteral("Login_Message"), t.login);
    t.status = translator->Translate(QStringLiteral("Status_Information"), t.status);
    t.sizeListing = translator->Translate(QStringLiteral("Message_Size_Listing"), t.sizeListing);
    t.message = translator->Translate(QStringLiteral("Retrieving_Msg_No"), t.message);
    t.logout = translator->Translate(QStringLiteral("Logout_Message"), t.logout);
    t.done = translator->Translate(QStringLiteral("Done"), t.done);
    t.error = translator->Translate(QStringLiteral("Error"), t.error);
    t.unencrypted = translator->Translate(QStringLiteral("Unencrypted_Session"), t.unencrypted);
    t.workLimit = translator->Translate(QStringLiteral("Filter_Work_Limit"), t.workLimit);
    t.blackListReason = translator->Translate(QStringLiteral("ContainsInBlackList"), t.blackListReason);
    t.closeClient = translator->Translate(QStringLiteral("CloseEmailClientMessage"), t.closeClient);
    t.closeClientCaption =
        translator->Translate(QStringLiteral("CloseEmailClientMessage.Caption"), t.closeClientCaption);
    return t;
}

ReceiveSnapshot::ReceiveSnapshot() = default;
ReceiveSnapshot::~ReceiveSnapshot() = default;
ReceiveSnapshot::ReceiveSnapshot(ReceiveSnapshot &&) noexcept = default;
ReceiveSnapshot &ReceiveSnapshot::operator=(ReceiveSnapshot &&) noexcept = default;

ReceiveSnapshot takeReceiveSnapshot(TDM &dm, const i18n::TTranslator *translator)
{
    ReceiveSnapshot snapshot;
    const int identityRow = dm.cdsIdentities.rowOfId(dm.loggedIdentity());
    if (identityRow >= 0)
        snapshot.identityName = dm.cdsIdentities.text(identityRow, QStringLiteral("username"));
    for (int row : dm.loggedAccountRows())
        snapshot.accounts.append(readMailAccount(dm, row));
    const filter::FilterTables &tables = dm.filterTables();
    snapshot.filter = std::make_unique<filter::FilterTables>(tables.dataDir(), filter::Program::Desktop,
                                                             filter::WriteMode::AtExit);
    snapshot.filter->copyRowsFrom(tables);
    snapshot.texts = receiveTexts(translator);
    return snapshot;
}

ReceiveRun::ReceiveRun(ReceiveSnapshot snapshot, ReceiveListener &listener, const os::MailClientSources &mailClients)
    : m_snapshot(std::move(snapshot)), m_listener(listener), m_mailClients(mailClients),
      m_log(listener, m_snapshot.texts)
{
}

ReceiveRun::~ReceiveRun() = default;

ReceiveRun::Outcome ReceiveRun::run()
{
    const ReceiveTexts &texts = m_snapshot.texts;
    if (refusedForRunningMailClient(m_listener, texts, m_mailClients))
        return Outcome::MailClientRunning;
    m_listener.runStarted();
    Outcome outcome = Outcome::Completed;
    try {
        m_filter = std::make_unique<filter::TFilter>(*m_snapshot.filter);
        if (m_snapshot.workLimitChars)
            m_filter->setWorkLimit(*m_snapshot.workLimitChars);
        m_listener.boxesEmptied();
        m_log.clear();
        m_log.add(i18n::fillPlaceholder(texts.identityEntry, QStringLiteral("IdentityName"), m_snapshot.identityName));
        m_log.add(QString());
        for (const MailAccount &account : std::as_const(m_snapshot.accounts)) {
            if (stopped())
                break;
            receiveAccount(account);
        }
        m_log.add(texts.done);
    } catch (...) {
        outcome = Outcome::Failed;
        m_listener.runFailed(os::caughtExceptionText());
    }
    m_filter.reset();
    saveFilterHits(outcome);
    m_listener.runEnded();
    return outcome;
}

// Once per run, whatever ended it: the files are read again under their locks and the hits
// added to the rows found there, so that categories another program added or changed during
// the run stay as it left them.
void ReceiveRun::saveFilterHits(Outcome &outcome)
{
    if (!m_snapshot.filter->hasPendingHits())
        return;
    try {
        m_snapshot.filter->saveHitCounters();
    } catch (const std::exception &error) {
        outcome = Outcome::Failed;
        m_listener.runFailed(QStringLiteral("the filter hits were not saved: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    m_listener.filterHitsSaved();
}

void ReceiveRun::receiveAccount(const MailAccount &account)
{
    m_listener.accountDescription(account.description);
    const int loginEntry =
        m_log.add(QStringLiteral("%1 %2@%3").arg(m_snapshot.texts.login, account.login, account.host));
    const std::unique_ptr<TPOP3Send> session = openSession(account, loginEntry);
    if (!session)
        return;
    m_log.ok(loginEntry);
    // Automatic security went on in plain text: said once, below the login it concerns.
    if (session->SecurityMode == net::Security::Auto && !session->Encrypted())
        m_log.add(m_snapshot.texts.unencrypted);

    const int statEntry = m_log.add(m_snapshot.texts.status);
    if (!session->Stat()) {
        accountFailed(account, statEntry, session->ResultString());
        return;
    }
    const int announced = session->StatCount();
    m_listener.progressMaximum(announced);
    m_log.ok(statEntry);
    m_listener.accountCounts(announced, session->StatSize());

    const int listEntry = m_log.add(m_snapshot.texts.sizeListing);
    QList<QByteArray> sizes;
    // The unique ids come with the sizes, in the same batch: a server without UIDL refuses
    // it and its rows are found again by Message-ID and size.
    QHash<int, QByteArray> uids;
    QList<MailboxStep> listings{MailboxStep::list(announced)};
    if (announced > 0)
        listings.append(MailboxStep::uidl(announced));
    session->Batch(listings, [&](int index, bool ok) {
        if (index == 1) {
            if (ok)
                uids = uidsByNumber(session->FullResult());
        } else if (ok) {
            m_log.ok(listEntry);
            sizes = session->FullResult();
        } else {
            m_log.failed(listEntry, session->ResultString());
        }
    });
    // Only messages the listing names are asked for: a count no listing backs (a STAT of
    // two billion, a listing that failed) would cost a step per number.
    const int count = int(qMin<qint64>(announced, sizes.size()));
    if (count < announced)
        m_listener.progressMaximum(count);

    // A listing cut short, a message not fetched or a stop leaves messages unreported that
    // may well be on the server.
    if (receiveHeaders(*session, account, count, sizes, uids) && count == announced)
        m_listener.accountRead(account.id);

    session->Logout();
    m_log.add(m_snapshot.texts.logout);
    m_log.add(QString());
}

// The session logged in, or none after marking the login entry "Error": an account whose
// kind gives no session, or whose password cannot be read, fails like a refused login.
std::unique_ptr<TPOP3Send> ReceiveRun::openSession(const MailAccount &account, int loginEntry)
{
    QString whyNot;
    std::unique_ptr<TPOP3Send> session =
        prepareSession(account, m_snapshot.timeoutMs, [this] { return stopped(); }, whyNot);
    if (!session) {
        accountFailed(account, loginEntry, whyNot);
        return nullptr;
    }
    session->Pipelining = m_snapshot.pipelining;
    session->MaxHeaderBytes = m_snapshot.maxHeaderBytes;
    if (!session->Login()) {
        accountFailed(account, loginEntry, session->ResultString());
        return nullptr;
    }
    return session;
}

void ReceiveRun::accountFailed(const MailAccount &account, int entry, const QString &detail)
{
    m_log.failed(entry, detail);
    m_listener.accountFailed(account.id, account.description, detail);
}

// TOP n 0 for every message, in batches (the session sends them ahead of their answers where
// the server allows it); each message is reported with its answer, just as when the headers
// were asked for one after another. "Stop" ends the loop after the message at hand: answers
// that arrive later are not reported. A message whose fetch left the connection gone is the
// account's last: the numbers after it are not tried.
bool ReceiveRun::receiveHeaders(TPOP3Send &session, const MailAccount &account, int count,
                                const QList<QByteArray> &sizes, const QHash<int, QByteArray> &uids)
{
    bool connectionGone = false;
    int reported = 0;
    // Counted in 64 bits: a count near the largest int must not overflow the last batch.
    for (qint64 first = 1; first <= count && !stopped() && !connectionGone; first += MessagesPerBatch) {
        QList<MailboxStep> steps;
        const int last = int(qMin<qint64>(count, first + MessagesPerBatch - 1));
        for (int number = int(first); number <= last; ++number)
            steps.append(MailboxStep::top(number, 0, listedSize(sizes, number)));
        session.Batch(steps, [&](int index, bool fetched) {
            if (stopped() || connectionGone)
                return;
            receiveMessage(session, account, int(first) + index, sizes, fetched, uids);
            reported += fetched ? 1 : 0;
            connectionGone = !fetched && !session.Connected();
        });
    }
    return reported == count && !stopped();
}

void ReceiveRun::receiveMessage(TPOP3Send &session, const MailAccount &account, int number,
                                const QList<QByteArray> &sizes, bool fetched, const QHash<int, QByteArray> &uids)
{
    const qint64 size = listedSize(sizes, number);
    QString text = i18n::fillPlaceholder(m_snapshot.texts.message, QStringLiteral("msgnum"), QString::number(number));
    text = i18n::fillPlaceholder(text, QStringLiteral("msgsize"), QString::number(size));
    const int entry = m_log.add(text);
    if (!fetched) {
        m_log.failed(entry, session.ResultString());
        return;
    }
    m_log.ok(entry);
    m_listener.progressStep();

    const filter::DecodedHeaderText header = filter::headerToClassify(session.FullResult());
    // Only this installation's own copies are skipped: a marker anyone could write counts
    // with a digest that verifies under the data folder's key.
    if (filter::isGenuineFilteredCopy(header.lines, session.FullResult(), account.dataFolder))
        return;
    const auto field = [&header](const char *name) { return mime::headerValue(header.lines, QLatin1String(name)); };
    ReceivedRow row;
    row.size = size;
    row.from = field("From");
    row.attachment = hasAttachment(field("Content-Type"));
    row.subject = field("Subject");
    row.to = firstRecipient(field("To"));
    row.date = mime::headerDate(field("Date"));
    row.organization = field("Organization");
    row.accountId = account.id;
    row.messageNumber = number;
    row.uidl = QString::fromLatin1(uids.value(number));
    row.messageId = QString::fromLatin1(filter::rawFieldValue(session.FullResult(), "Message-ID"));
    row.header = rowHeaderText(header.text);

    const filter::Verdict verdict = filter::DesktopVerdict(*m_filter, header.text, filter::TFilter::SenderAddress(row.from),
                                                           m_snapshot.texts.blackListReason);
    row.actionId = verdict.actionId;
    // The message stays for want of a decision: the user sees why below its entry.
    if (!verdict.notice.isEmpty())
        m_log.add(i18n::fillPlaceholder(m_snapshot.texts.workLimit, QStringLiteral("notice"), verdict.notice));
    if (verdict.removes()) {
        row.box = Box::DelBox;
        row.reason = verdict.reason;
    }
    const bool classified = verdict.source == filter::Verdict::Source::Filter
                            || verdict.source == filter::Verdict::Source::NotCaught;
    if (classified && m_filter->CategoryId() >= 0)
        m_listener.filterHit(m_filter->CategoryId(), m_filter->ExprId());
    m_listener.rowAppended(row);
}

} // namespace desktop
