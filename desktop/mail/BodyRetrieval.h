#pragma once

#include "desktop/mail/DesktopTables.h"
#include "desktop/mail/MailAccount.h"
#include "desktop/mail/MessageLocator.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

namespace desktop {

class TDM;

// How long each wait for the server's answer may take when a body is fetched.
inline constexpr int BodyTimeoutMs = 300000;
// The largest message a body retrieval fetches: it is held in memory and shown in a row.
inline constexpr qsizetype BodyCapBytes = qsizetype(64) << 20;

// What body retrieval works on, copied from the data module on its thread: the row of the
// InBox or DelBox and that row's own account.
struct BodyRequest {
    Box box = Box::InBox;
    qint64 rowId = 0;
    StoredMessage message; // found again on the server before it is fetched
    std::optional<MailAccount> account; // none when the account no longer exists
    int timeoutMs = BodyTimeoutMs;
    qsizetype maxMessageBytes = BodyCapBytes;
};

// The request for the row with that id of the box. Throws std::invalid_argument when the
// box has no such row or the row's account is another identity's than the logged-in one.
BodyRequest takeBodyRequest(const TDM &dm, Box box, qint64 rowId);

// The text a row shows once its whole message was fetched: the decoded header lines, the
// empty line after them, then the message's text body (its last text part, decoded), every
// line ended by CR LF.
QString retrievedBodyText(const QList<QByteArray> &messageLines);

struct BodyResult {
    bool ok = false;
    QString header;  // the row's new text when ok
    QString failure; // why nothing was fetched, for the user
};

// Body retrieval ("Retrieve body"): logs in to the row's account, finds the row's message
// again (MessageLocator: another client may have deleted mail since the receive run, and a
// number names another message then), fetches it whole (RETR, a larger one than the
// request's cap fails and says so) and logs out; nothing changes on the server. A message
// gone or changed is a failure that says so. run() is synchronous; requestStop may
// come from any thread and ends a wait for the server.
class BodyRetrieval {
public:
    // What run() comes to, under the name BackgroundRun takes.
    using Outcome = BodyResult;

    explicit BodyRetrieval(BodyRequest request) : m_request(std::move(request)) {}

    BodyResult run();
    // What run() comes to when it throws (BackgroundRun's guard): a failure that says why.
    BodyResult failedBy(const QString &reason) const { return {false, {}, reason}; }
    void requestStop() { m_stop = true; }

private:
    BodyRequest m_request;
    std::atomic<bool> m_stop{false};
};

// Puts a fetched text into the row's `header`, on the module's thread. A failed retrieval,
// or a row gone meanwhile, changes nothing.
void applyRetrievedBody(TDM &dm, const BodyRequest &request, const BodyResult &result);

} // namespace desktop
