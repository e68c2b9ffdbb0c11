/*
 * Fetches the whole message behind an InBox or DelBox row from its server and turns it into the
 * text that row shows. takeBodyRequest copies the row's message data and account out of the data
 * module. BodyRetrieval::run then works on that copy alone: it logs in, finds the message again,
 * fetches it with RETR and logs out. retrievedBodyText turns the fetched lines into the row's
 * text, and applyRetrievedBody writes that text back into the row, looked up again by id. Only the
 * first and last steps touch the module.
 */
#include "desktop/mail/BodyRetrieval.h"

#include "desktop/mail/DataModule.h"
#include "platform/mime/TMessaging.h"

#include <stdexcept>

namespace desktop {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The InBox or DelBox of a module, const or not.
template <class Module>
auto &boxTable(Module &dm, Box box)
{
    // Any box other than DelBox means the InBox table; the template keeps the module's constness,
    // so the same helper serves both the reading and the writing side.
    return box == Box::DelBox ? dm.cdsDelBox : dm.cdsInBox;
}

} // namespace

BodyRequest takeBodyRequest(const TDM &dm, Box box, qint64 rowId)
{
    const table::Table &table = boxTable(dm, box);
    const int row = table.rowOfId(rowId);
    if (row < 0)
        throw std::invalid_argument("no such row in the box");
    BodyRequest request;
    request.box = box;
    request.rowId = rowId;
    request.message.number = int(table.integer(row, QStringLiteral("messagenum")));
    request.message.uidl = table.text(row, QStringLiteral("uidl"));
    request.message.messageId = table.text(row, QStringLiteral("messageid"));
    request.message.size = table.integer(row, QStringLiteral("size"));
    const qint64 accountId = table.integer(row, QStringLiteral("idaccount"));
    // loggedAccountRow gives -1 both for a deleted account and for one of another identity, so the
    // account table is asked again: an existing foreign account throws, while a deleted one leaves
    // account empty and run reports that as an ordinary failure.
    const int accountRow = dm.loggedAccountRow(accountId);
    if (accountRow >= 0)
        request.account = readMailAccount(dm, accountRow);
    else if (dm.cdsAccounts.rowOfId(accountId) >= 0)
        throw std::invalid_argument("the message is on an account of another identity");
    return request;
}

QString retrievedBodyText(const QList<QByteArray> &messageLines)
{
    // The first empty line ends the header. For lines {"From: a", "Subject: b", "", "hi"}, blank
    // is 2 and only the first two lines are decoded as header; with no empty line at all, every
    // line counts as header.
    const qsizetype blank = messageLines.indexOf(QByteArray());
    mime::TMessaging message;
    message.setLines(messageLines.mid(0, blank < 0 ? messageLines.size() : blank));
    QString text;
    for (const QString &line : message.DecodedHeader())
        text += line + CrLf;
    text += CrLf;
    // The parser is then given every line, header included, before the text body is taken.
    message.setLines(messageLines);
    QString body = message.TextBody();
    // Each LF of the decoded body becomes CR LF, like the header lines above.
    body.replace(QStringLiteral("\n"), CrLf);
    return text + body;
}

BodyResult BodyRetrieval::run()
{
    if (!m_request.account)
        return {false, {}, QStringLiteral("the account of this message no longer exists")};
    QString whyNot;
    const std::unique_ptr<TPOP3Send> session =
        prepareSession(*m_request.account, m_request.timeoutMs, [this] { return m_stop.load(); }, whyNot);
    if (!session)
        return {false, {}, whyNot};
    session->MaxAnswerBytes = m_request.maxMessageBytes;
    if (!session->Login())
        return {false, {}, session->ResultString()};
    // Only failures after a successful login go through here, so only they log out first.
    const auto failed = [&session](QString failure) -> BodyResult {
        session->Logout();
        return {false, {}, failure};
    };
    const LocatedMessage at = MessageLocator(*session).locate(m_request.message);
    // Any kind other than Found fails, with the locator's detail as the reason shown to the user.
    if (at.kind != LocatedMessage::Kind::Found)
        return failed(at.detail);
    if (!session->Retr(at.number))
        return failed(session->ResultString());
    // The text is built before logout, and logout's outcome does not change ok.
    const QString text = retrievedBodyText(session->FullResult());
    session->Logout();
    return {true, text, {}};
}

void applyRetrievedBody(TDM &dm, const BodyRequest &request, const BodyResult &result)
{
    if (!result.ok)
        return;
    table::Table &table = boxTable(dm, request.box);
    // The row may have been removed since the request was taken; then nothing is written.
    const int row = table.rowOfId(request.rowId);
    if (row >= 0)
        table.setValue(row, QStringLiteral("header"), result.header);
}

} // namespace desktop
