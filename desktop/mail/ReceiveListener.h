#pragma once

#include "desktop/mail/DesktopTables.h"
#include "desktop/mail/RunListener.h"

#include <QDateTime>
#include <QString>

namespace desktop {

// One message as the receive run files it: a row of the InBox or, with a reason, of the
// DelBox. Texts are the decoded header values; the box's table cuts them to its fields.
struct ReceivedRow {
    Box box = Box::InBox;
    qint64 size = 0;
    QString from;
    bool attachment = false;
    QString subject;
    QString to;           // the first recipient
    QDateTime date;       // invalid when the header has no readable Date
    QString organization;
    qint64 accountId = 0;
    int messageNumber = 0;
    // Which message it is, for the process run to find it again: the server's unique id
    // (empty when the server gave none) and the raw Message-ID value (empty when none).
    QString uidl;
    QString messageId;
    QString header;       // the decoded header lines, each followed by CR LF
    int actionId = -1;    // the verdict: below 1 stays, 1 or more is removed
    QString reason;       // DelBox only
};

// Where a receive run reports its steps, besides the log (RunListener). runStarted: Idle is
// false and the actions are disabled; the status window shows and the status panel's
// progress bar is at 0 with step 1. runEnded: Idle is true again, the actions are enabled,
// the progress panel and the status window hide, the status is updated and the InBox
// view's account tabs are built again.
class ReceiveListener : public RunListener {
public:
    // Both boxes are emptied, whatever account the InBox view is filtered to.
    virtual void boxesEmptied() {}
    // The "Account information" group: the account being read, then its counts.
    virtual void accountDescription([[maybe_unused]] const QString &description) {}
    virtual void accountCounts([[maybe_unused]] int messages, [[maybe_unused]] qint64 size) {}
    // The account just described could not be read (no session, login or status refused,
    // server unreachable): none of its messages came; reason is the failed step's detail.
    virtual void accountFailed([[maybe_unused]] qint64 accountId, [[maybe_unused]] const QString &description,
                               [[maybe_unused]] const QString &reason) {}
    // The progress bar: a new maximum (its position stays), one step forward.
    virtual void progressMaximum([[maybe_unused]] int maximum) {}
    virtual void progressStep() {}
    virtual void rowAppended([[maybe_unused]] const ReceivedRow &row) {}
    // Every message the account's listing named was fetched and reported (or skipped as
    // this installation's own copy): a message not reported is not on the server.
    virtual void accountRead([[maybe_unused]] qint64 accountId) {}
    // A filter category caught a message: the run counts one hit of the category and of the
    // expression.
    virtual void filterHit([[maybe_unused]] qint64 categoryId, [[maybe_unused]] qint64 exprId) {}
    // At the end of the run its hits were added to the category and expression files, under
    // their locks, to the rows the files held then: the files are to be read again.
    virtual void filterHitsSaved() {}
};

} // namespace desktop
