/*
 * Drives the receive run against scripted POP3 servers on the loopback address and checks what it
 * reports, which rows it makes and what it leaves in the data module. Each test builds a server
 * transcript from the helpers below (login, STAT and listing, TOP answers, checkpoint, QUIT), adds
 * accounts, categories or list names through ReceiveFixture, runs receive with a RecordingListener
 * and compares the listener's reports, details and rows. An empty list from a server's finish
 * means the run kept to the transcript. Two parameterised suites cover how an account can fail and
 * how a remembered box move outlives a run.
 */
#include "ReceiveTestSupport.h"

#include "ScriptedServer.h"
#include "filter/FilteredMarker.h"
#include "i18n/Translator.h"
#include "platform/secrets/Secrets.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QTcpServer>
#include <QTimeZone>

using desktop::ReceiveRun;
using nettest::ScriptedServer;
using receivetest::loggedIn;
using receivetest::Quit;
using receivetest::RecordingListener;
using receivetest::top;

namespace {

const QString Host = QStringLiteral("127.0.0.1");


// STAT, then the size listing and the unique ids ("uidN") in one batch (no UIDL for an
// empty mailbox).
QList<QByteArray> statAndList(int count, const QList<int> &sizes)
{
    // The STAT's byte total is the sum of the listed sizes, while its count is taken as given, so
    // a case can announce more or fewer messages than the listing names; count 3 with sizes {120,
    // 180, 90} gives "+OK 3 390".
    qint64 total = 0;
    for (int size : sizes)
        total += size;
    QList<QByteArray> steps{"C: STAT", "S: +OK " + QByteArray::number(count) + ' ' + QByteArray::number(total)};
    // The capability exchange and the unique-id listing follow only a non-empty STAT; for count 0
    // the run is expected to go straight from STAT to LIST and end the listing at its ".".
    if (count > 0)
        steps += receivetest::CapaPipelining;
    steps += {"C: LIST", "S: +OK"};
    QList<int> numbers;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // Messages are numbered from 1 in listing order; the same numbers go to receivetest::uidl,
        // which names them "uidN".
        steps.append("S: " + QByteArray::number(i + 1) + ' ' + QByteArray::number(sizes[i]));
        numbers.append(int(i + 1));
    }
    steps.append("S: .");
    return count > 0 ? steps + receivetest::uidl(numbers) : steps;
}



// The checkpoint that closes a pipelined run of headers: LIST of its last message, answered
// with its number and size.
QList<QByteArray> checkpoint(int number, int size)
{
    // Given the last message of a batch, checkpoint(3, 90) yields "C: LIST 3" and "S: +OK 3 90";
    // the run sends it after the pipelined TOPs, so its answer follows theirs.
    return {"C: LIST " + QByteArray::number(number),
            "S: +OK " + QByteArray::number(number) + ' ' + QByteArray::number(size)};
}

// A header of 2 MiB in lines of a thousand bytes, sent whole: beyond the header cap.
QByteArray twoMiBHeaderAnswer()
{
    QByteArray answer = "+OK\r\nFrom: big@example.org\r\n";
    const QByteArray line = "X-Filler: " + QByteArray(990, 'x') + "\r\n";
    // Each filler line is 10 + 990 + 2 = 1002 bytes, so about 2093 of them are added before the
    // answer reaches 2 MiB; the blank line and "." then end the header and the multi-line answer.
    while (answer.size() < 2 * 1024 * 1024)
        answer += line;
    return answer + "\r\n.\r\n";
}

// Header fixtures: FromBob matches no rule in these tests, Offer's subject holds "offer" for the
// Ads categories, and FromSpammer's upper-case domain still matches the black-listed
// "spam.example" in the first test.
const QList<QByteArray> FromBob{"From: Bob <bob@example.org>", "To: ann@example.org", "Subject: lunch"};
const QList<QByteArray> Offer{"From: shop@example.com", "Subject: special offer today"};
const QList<QByteArray> FromSpammer{"From: \"Win\" <win@SPAM.example.net>", "Subject: lunch"};

// The receive fixture as it is; the tests use its data module dm, its account, category and list
// helpers and its receive.
class ReceiveRunTest : public receivetest::ReceiveFixture {};

TEST_F(ReceiveRunTest, ReportsEveryStepInOrder)
{
    // The Ads category's DelBox row is expected to read "action 3", while the black list's row
    // reads "action 1".
    const qint64 ads = addCategory(QStringLiteral("Ads"), filter::ActionKillAfterError, QStringLiteral("3"),
                                   receivetest::RuleContainsWord, QStringLiteral("offer"));
    addName(dm->cdsBlackList, QStringLiteral("spam.example"));
    // Three messages fetched in one pipelined batch: the TOPs of 1 to 3, then the checkpoint for
    // message 3, then QUIT.
    ScriptedServer server(loggedIn("ann") + statAndList(3, {120, 180, 90}) + top(1, FromBob) + top(2, Offer)
                          + top(3, FromSpammer) + checkpoint(3, 90) + Quit);
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    // The whole report sequence: the boxes are emptied and the log cleared before any account,
    // each message gets its begin and end lines, a progress step and then its row line, a category
    // hit comes before its DelBox row, and filter hits are saved after Done.
    const QStringList expected{
        "started",
        "boxes emptied",
        "log cleared",
        "+ Receiving \"ann\" identity mail",
        "+ ",
        "account Work",
        "+ Login ann@127.0.0.1",
        "= Login ann@127.0.0.1 Ok",
        "+ Status Information",
        "progress maximum 3",
        "= Status Information Ok",
        "messages 3, 390 bytes",
        "+ Message Size Listing",
        "= Message Size Listing Ok",
        "+ Retrieving message #1 (120b size)",
        "= Retrieving message #1 (120b size) Ok",
        "progress step",
        "InBox #1 120b from Bob <bob@example.org> | lunch | action -1",
        "+ Retrieving message #2 (180b size)",
        "= Retrieving message #2 (180b size) Ok",
        "progress step",
        QStringLiteral("hit category %1 expression 1").arg(ads),
        "DelBox #2 180b from shop@example.com | special offer today | action 3 | \"Subject\" contains word \"offer\"",
        "+ Retrieving message #3 (90b size)",
        "= Retrieving message #3 (90b size) Ok",
        "progress step",
        "DelBox #3 90b from \"Win\" <win@SPAM.example.net> | lunch | action 1 | Contains in BlackList",
        "+ Logout",
        "+ ",
        "+ Done",
        "filter hits saved",
        "ended",
    };
    EXPECT_EQ(listener.reports, expected);
    // Each row remembers which message it is: the unique id from the listing.
    ASSERT_EQ(listener.rows.size(), 3);
    // Message 3's row takes "uid3" from the unique-id listing that statAndList appends.
    EXPECT_EQ(listener.rows[2].uidl, "uid3");
}

// One way an account can fail, and what the run reports from the account's description up
// to the next account, which is always read.
struct FailureCase {
    // The case's name, also used as the gtest parameter name and printed by PrintTo.
    const char *name;
    // With no transcript the test takes a port that nothing listens on, so the connection is
    // refused.
    QList<QByteArray> transcript; // empty: no server answers on the account's port
    // The reports expected from "account Work" up to the Home account's reports.
    QStringList reports;
    // Matched case-insensitively against the run's only detail; empty means no detail may be
    // recorded.
    QString detail;               // part of why the failed step failed
    // The account's kind; KindWithoutSession sets "IMAP" and expects the login step to fail with a
    // detail naming it.
    QString proto = QStringLiteral("POP3");
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

// An account whose login fails reports no logout; the next account follows at once.
const QStringList LoginFailed{"account Work", "+ Login ann@127.0.0.1", "= Login ann@127.0.0.1 Error"};
const QStringList LoggedIn{"account Work", "+ Login ann@127.0.0.1", "= Login ann@127.0.0.1 Ok"};

// The reports of a logged-in account up to a successful size listing; withListing(3, 390) shows
// "progress maximum 3" and "messages 3, 390 bytes".
QStringList withListing(int count, qint64 total)
{
    return LoggedIn
           + QStringList{"+ Status Information", QStringLiteral("progress maximum %1").arg(count),
                         "= Status Information Ok", QStringLiteral("messages %1, %2 bytes").arg(count).arg(total),
                         "+ Message Size Listing", "= Message Size Listing Ok"};
}

// The close of an account that got past its STAT: the logout step and an empty entry.
const QStringList LoggedOut{"+ Logout", "+ "};

// Each case runs in ReceiveFailureTest with a Home account after it. A STAT count beyond an int
// shows as 2147483647 and the progress maximum then drops to the listing's count; a refused STAT
// ends the account without logout; a refused listing sets the progress maximum to 0 and fetches
// nothing; a size that is no number counts as 0; a header answer over 1 MiB fails its message.
const FailureCase failureCases[] = {
    {"PasswordRefused",
     {"S: +OK ready", "C: USER ann", "S: +OK", "C: PASS pw", "S: -ERR [AUTH] Authentication failed."},
     LoginFailed,
     "Authentication failed"},
    {"GreetingRefused", {"S: -ERR too busy"}, LoginFailed, "too busy"},
    {"NoServer", {}, LoginFailed, "127.0.0.1"},
    {"KindWithoutSession", {}, LoginFailed, "IMAP", QStringLiteral("IMAP")},
    {"StatRefusedEndsTheAccountWithoutLogout",
     loggedIn("ann") + QList<QByteArray>{"C: STAT", "S: -ERR mailbox locked"},
     LoggedIn + QStringList{"+ Status Information", "= Status Information Error"},
     "mailbox locked"},
    // The messages are those the listing names: without one, none is asked for.
    {"ListingRefusedFetchesNothing",
     loggedIn("ann") + QList<QByteArray>{"C: STAT", "S: +OK 1 120"} + receivetest::CapaPipelining
         + QList<QByteArray>{"C: LIST", "S: -ERR not now", "C: UIDL", "S: -ERR no ids"} + Quit,
     LoggedIn
         + QStringList{"+ Status Information", "progress maximum 1", "= Status Information Ok",
                       "messages 1, 120 bytes", "+ Message Size Listing", "= Message Size Listing Error",
                       "progress maximum 0"}
         + LoggedOut,
     "not now"},
    // A STAT of the largest int (or beyond) with a listing of two: two messages are asked
    // for, then the account is logged out.
    {"StatBeyondTheListingTakesTheListing",
     loggedIn("ann")
         + QList<QByteArray>{"C: STAT", "S: +OK 2147483647 210"} + receivetest::CapaPipelining
         + QList<QByteArray>{"C: LIST", "S: +OK", "S: 1 120", "S: 2 90", "S: ."} + receivetest::uidl({1, 2})
         + top(1, FromBob) + top(2, Offer) + checkpoint(2, 90) + Quit,
     LoggedIn
         + QStringList{"+ Status Information", "progress maximum 2147483647", "= Status Information Ok",
                       "messages 2147483647, 210 bytes", "+ Message Size Listing", "= Message Size Listing Ok",
                       "progress maximum 2", "+ Retrieving message #1 (120b size)",
                       "= Retrieving message #1 (120b size) Ok", "progress step",
                       "InBox #1 120b from Bob <bob@example.org> | lunch | action -1",
                       "+ Retrieving message #2 (90b size)", "= Retrieving message #2 (90b size) Ok", "progress step",
                       "InBox #2 90b from shop@example.com | special offer today | action -1"}
         + LoggedOut,
     {}},
    {"StatBeyondAnyIntegerTakesTheListing",
     loggedIn("ann")
         + QList<QByteArray>{"C: STAT", "S: +OK 99999999999999999999 120"} + receivetest::CapaPipelining
         + QList<QByteArray>{"C: LIST", "S: +OK", "S: 1 120", "S: ."} + receivetest::uidl({1}) + top(1, FromBob) + Quit,
     LoggedIn
         + QStringList{"+ Status Information", "progress maximum 2147483647", "= Status Information Ok",
                       "messages 2147483647, 120 bytes", "+ Message Size Listing", "= Message Size Listing Ok",
                       "progress maximum 1", "+ Retrieving message #1 (120b size)",
                       "= Retrieving message #1 (120b size) Ok", "progress step",
                       "InBox #1 120b from Bob <bob@example.org> | lunch | action -1"}
         + LoggedOut,
     {}},
    // A listing longer than the STAT announced: no more than the STAT's count is asked for.
    {"ListingBeyondTheStatTakesTheStat",
     loggedIn("ann")
         + QList<QByteArray>{"C: STAT", "S: +OK 1 120"} + receivetest::CapaPipelining
         + QList<QByteArray>{"C: LIST", "S: +OK", "S: 1 120", "S: 2 90", "S: ."} + receivetest::uidl({1, 2})
         + top(1, FromBob) + Quit,
     withListing(1, 120)
         + QStringList{"+ Retrieving message #1 (120b size)", "= Retrieving message #1 (120b size) Ok",
                       "progress step", "InBox #1 120b from Bob <bob@example.org> | lunch | action -1"}
         + LoggedOut,
     {}},
    // Asked for one at a time, the second header breaks off: the third is not asked for on
    // the dead connection; the account ends and the next one is read.
    {"ConnectionLostEndsTheAccount",
     loggedIn("ann")
         + QList<QByteArray>{"C: STAT", "S: +OK 3 390", "C: CAPA", "S: -ERR no capabilities", "C: LIST", "S: +OK",
                             "S: 1 120", "S: 2 180", "S: 3 90", "S: ."}
         + receivetest::uidl({1, 2, 3}) + top(1, FromBob)
         + QList<QByteArray>{"C: TOP 2 0", "S: +OK", "S: From: x@y", "CLOSE"},
     withListing(3, 390)
         + QStringList{"+ Retrieving message #1 (120b size)", "= Retrieving message #1 (120b size) Ok",
                       "progress step", "InBox #1 120b from Bob <bob@example.org> | lunch | action -1",
                       "+ Retrieving message #2 (180b size)", "= Retrieving message #2 (180b size) Error"}
         + LoggedOut,
     "connection closed by the server"},
    // The server ends the connection after its answer: whether the reader stops at the cap
    // or reads on to the end, the message fails and the next account is read.
    {"HeaderBeyondItsCapFailsItsMessage",
     loggedIn("ann") + statAndList(1, {3000000}) + QList<QByteArray>{"C: TOP 1 0", "R: " + twoMiBHeaderAnswer(), "CLOSE"},
     withListing(1, 3000000)
         + QStringList{"+ Retrieving message #1 (3000000b size)", "= Retrieving message #1 (3000000b size) Error"}
         + LoggedOut,
     "the server's answer to TOP is larger than 1 MiB"},
    {"HeaderRefusedMakesNoRowAndGoesOn",
     loggedIn("ann") + statAndList(2, {120, 90}) + QList<QByteArray>{"C: TOP 1 0", "S: -ERR no such message"}
         + top(2, FromBob) + checkpoint(2, 90) + Quit,
     withListing(2, 210)
         + QStringList{"+ Retrieving message #1 (120b size)", "= Retrieving message #1 (120b size) Error",
                       "+ Retrieving message #2 (90b size)", "= Retrieving message #2 (90b size) Ok", "progress step",
                       "InBox #2 90b from Bob <bob@example.org> | lunch | action -1"}
         + LoggedOut,
     "no such message"},
    {"SizeThatIsNoNumberCountsAsZero",
     loggedIn("ann")
         + QList<QByteArray>{"C: STAT", "S: +OK 1 120"} + receivetest::CapaPipelining
         + QList<QByteArray>{"C: LIST", "S: +OK", "S: 1 lots", "S: ."} + receivetest::uidl({1}) + top(1, FromBob) + Quit,
     LoggedIn
         + QStringList{"+ Status Information", "progress maximum 1", "= Status Information Ok",
                       "messages 1, 120 bytes", "+ Message Size Listing", "= Message Size Listing Ok",
                       "+ Retrieving message #1 (0b size)", "= Retrieving message #1 (0b size) Ok", "progress step",
                       "InBox #1 0b from Bob <bob@example.org> | lunch | action -1"}
         + LoggedOut,
     {}},
    {"ConnectionLostDuringAHeader",
     loggedIn("ann") + statAndList(1, {300}) + QList<QByteArray>{"C: TOP 1 0", "S: +OK", "S: From: x@y", "CLOSE"},
     withListing(1, 300)
         + QStringList{"+ Retrieving message #1 (300b size)", "= Retrieving message #1 (300b size) Error"}
         + LoggedOut,
     "closed"},
};

// The process run's header copies carry the marker and a digest over their Message-ID under
// the data folder's key: only such a copy is skipped (its progress still counted). A marker
// anyone could write, without the digest or with a wrong one, is classified like any other
// message.
// A header far longer than any real one is classified whole (its Subject, at the end, puts
// it into the DelBox), but its row keeps only the first whole lines up to the row's bound,
// so that a run of such headers cannot fill memory with rows.
TEST_F(ReceiveRunTest, RowKeepsTheFirstLinesOfAHugeHeaderWhichIsClassifiedWhole)
{
    // Only the Subject line at the very end of the huge header holds "bottom line", so a DelBox
    // row shows the whole header was classified.
    addCategory(QStringLiteral("Late subject"), filter::ActionKill, QStringLiteral("3"), receivetest::RuleContains,
                QStringLiteral("bottom line"));
    // Builds the From line and 2999 Received lines of about fifty characters each, well over 100
    // KB, before the Subject.
    QList<QByteArray> header{"From: far@example.org"};
    while (header.size() < 3000)
        header.append("Received: from relay" + QByteArray::number(header.size()) + ".example.net by mx.example.org");
    header.append("Subject: the bottom line");
    ScriptedServer server(loggedIn("ann") + statAndList(1, {200000}) + top(1, header) + Quit);
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    ASSERT_EQ(listener.rows.size(), 1);
    const desktop::ReceivedRow &row = listener.rows[0];
    EXPECT_EQ(row.box, desktop::Box::DelBox);
    EXPECT_EQ(row.subject, "the bottom line");
    // The kept header stays within RowHeaderMaxChars and comes within 100 characters of it; as
    // each line is shorter than that, the cut falls after the last whole line that fits.
    EXPECT_LE(row.header.size(), desktop::RowHeaderMaxChars);
    EXPECT_GT(row.header.size(), desktop::RowHeaderMaxChars - 100);
    EXPECT_TRUE(row.header.startsWith("From: far@example.org\r\n"));
    EXPECT_TRUE(row.header.endsWith(".example.net by mx.example.org\r\n")) << "cut at a line end";
}

TEST_F(ReceiveRunTest, SkipsOnlyTheHeaderCopiesWhoseDigestVerifies)
{
    addName(dm->cdsBlackList, QStringLiteral("spam.example"));
    const QByteArray genuine = filter::markerDigestLine(dm->dataDir(), "<copy@example.org>").toLatin1();
    // The marker line on its own, as any sender could write it.
    const QByteArray marker = "X-Sorvex:  Filtered ";
    const QList<QByteArray> from{"From: win@spam.example", "Subject: Filtered: win"};
    // Message 1 is a genuine copy; 2 has the marker but no digest; 3 carries the digest of another
    // Message-ID; 4 a digest of 64 'a's; 5 an earlier digest line before its marker and then the
    // genuine one. Only 1 and 5 are to be skipped.
    ScriptedServer server(loggedIn("ann") + statAndList(5, {300, 300, 300, 300, 300})
                          + top(1, from + QList<QByteArray>{"Message-ID: <copy@example.org>", marker, genuine})
                          + top(2, from + QList<QByteArray>{"Message-ID: <copy@example.org>", marker})
                          + top(3, from + QList<QByteArray>{"Message-ID: <forged@example.org>", marker, genuine})
                          + top(4, from + QList<QByteArray>{"Message-ID: <copy@example.org>", marker,
                                                            "X-Sorvex-Digest: " + QByteArray(64, 'a')})
                          // A digest the removed message carried comes before the copy's own.
                          + top(5, from + QList<QByteArray>{"Message-ID: <copy@example.org>",
                                                            "X-Sorvex-Digest: " + QByteArray(64, 'b'), marker, genuine})
                          + checkpoint(5, 300) + Quit);
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    // Skipped copies still count a progress step, so all five messages step the progress.
    EXPECT_EQ(listener.reports.count("progress step"), 5);
    QStringList rows;
    for (const desktop::ReceivedRow &row : listener.rows)
        rows.append(receivetest::rowLine(row));
    // Messages 2 to 4 are classified like any other and go to the DelBox through the black-listed
    // domain in their From.
    EXPECT_EQ(rows, (QStringList{"DelBox #2 300b from win@spam.example | Filtered: win | action 1 | Contains in BlackList",
                                 "DelBox #3 300b from win@spam.example | Filtered: win | action 1 | Contains in BlackList",
                                 "DelBox #4 300b from win@spam.example | Filtered: win | action 1 | Contains in BlackList"}));
    ASSERT_EQ(listener.rows.size(), 3);
    // The first row is message 2's, which keeps its Message-ID although it carried no digest.
    EXPECT_EQ(listener.rows[0].messageId, "<copy@example.org>");
}

// A header that needs more matching work than one classification may do stays in the InBox,
// and the log says why below its message's entry; a header within the limit is decided as
// ever. "Does not contain" has no literal to skip it by: it reads the whole subject.
TEST_F(ReceiveRunTest, HeaderPastTheWorkLimitIsKeptAndTheLogSaysWhy)
{
    // Kills any header whose Subject does not contain "lunch"; with no literal to look for, the
    // rule must read the whole subject.
    const qint64 probe = addCategory(QStringLiteral("Probe"), filter::ActionKill, QString::number(receivetest::FieldSubject),
                                     receivetest::RuleDoesNotContain, QStringLiteral("lunch"));
    // A 406-character subject that contains "lunch" yet is longer than the 200-character limit set
    // below.
    const QList<QByteArray> longSubject{"From: bob@example.org", "Subject: lunch " + QByteArray(400, 'x')};
    ScriptedServer server(loggedIn("ann") + statAndList(3, {100, 500, 100}) + top(1, FromBob) + top(2, longSubject)
                          + top(3, Offer) + checkpoint(3, 100) + Quit);
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    // The fixture's work limit: message 2's subject is past it, while FromBob's and Offer's
    // subjects are within it.
    workLimitChars = 200;

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    // Finds message 2's end report; the next three should be its progress step, the notice and its
    // InBox row, in that order.
    const qsizetype second = listener.reports.indexOf("= Retrieving message #2 (500b size) Ok");
    ASSERT_GE(second, 0) << listener.reports.join('\n').toStdString();
    const QStringList afterSecond = listener.reports.mid(second + 1, 3);
    ASSERT_EQ(afterSecond.size(), 3);
    EXPECT_EQ(afterSecond[0], "progress step");
    EXPECT_TRUE(afterSecond[1].startsWith("+ Filter categories not applied: header not classified: matching stopped "
                                          "at expression 1, past the limit of 200 characters"))
        << afterSecond[1].toStdString();
    EXPECT_EQ(afterSecond[2], "InBox #2 500b from bob@example.org | lunch " + QString(400, u'x') + " | action -1");
    // Only message 2 is past the limit, and only message 3, whose subject lacks "lunch", hits the
    // probe category.
    EXPECT_EQ(listener.reports.filter("Filter categories not applied").size(), 1);
    EXPECT_EQ(listener.reports.filter(QStringLiteral("hit category %1").arg(probe)).size(), 1);
    // Message 3 is decided as ever: the rule sends it to the DelBox with the rule's text as its
    // row's reason.
    EXPECT_TRUE(listener.reports.contains(
        "DelBox #3 100b from shop@example.com | special offer today | action 1 | \"Subject\" does not contain \"lunch\""))
        << listener.reports.join('\n').toStdString();
}

// The connection breaks while a window of headers is under way: an answer that came before
// the break cannot be told from one that answers another command, so no message of the
// window makes a row; the account ends at its first message (no step per number on the dead
// connection) and the run goes on.
TEST_F(ReceiveRunTest, ConnectionLostMidBatchMakesNoRowOfItsWindow)
{
    // TOP 1 to 3 and LIST 3 go out before any answer; the server answers TOP 1 in full (mid(1)
    // drops top's own command line), starts TOP 2 and closes.
    ScriptedServer server(loggedIn("ann") + statAndList(3, {120, 180, 90})
                          + QList<QByteArray>{"C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0", "C: LIST 3"}
                          + top(1, FromBob).mid(1) + QList<QByteArray>{"S: +OK", "S: From: x@y", "CLOSE"});
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    // Even message 1, answered in full, is reported as failed; no step follows for messages 2 and
    // 3, and the run goes straight to the logout and Done.
    EXPECT_EQ(listener.from("+ Retrieving message #1 (120b size)"),
              (QStringList{"+ Retrieving message #1 (120b size)", "= Retrieving message #1 (120b size) Error",
                           "+ Logout", "+ ", "+ Done", "ended"}));
    EXPECT_TRUE(listener.details.value("Retrieving message #1 (120b size)").startsWith("connection closed by the server"));
    // No row at all, message 1's included.
    EXPECT_TRUE(listener.rows.isEmpty());
}

// The server leaves the second of three pipelined TOPs unanswered: its answer to TOP 3 comes
// where message 2's was due, the checkpoint's where message 3's was, and then nothing. No row
// is made from an answer whose command is not certain (message 2 must not get message 3's
// header, which a process run would then delete), the session ends, and the next account is
// read.
TEST_F(ReceiveRunTest, UnansweredPipelinedHeaderMakesNoRowAndEndsTheAccount)
{
    const QList<QByteArray> third{"From: third@example.org", "Subject: the third"};
    // The work server sends TOP 1's answer, then TOP 3's where TOP 2's was due, then the
    // checkpoint's answer where TOP 3's was, and stalls without closing.
    ScriptedServer work(loggedIn("ann") + statAndList(3, {120, 180, 90})
                        + QList<QByteArray>{"C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0", "C: LIST 3"}
                        + top(1, FromBob).mid(1) + top(3, third).mid(1) + QList<QByteArray>{"S: +OK 3 90", "STALL"});
    // Home has one message and is read normally after Work ends.
    ScriptedServer home(loggedIn("home") + statAndList(1, {70}) + top(1, Offer) + Quit);
    addAccount(QStringLiteral("Work"), Host, work.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    addAccount(QStringLiteral("Home"), Host, home.port(), QStringLiteral("home"), QStringLiteral("pw"));

    RecordingListener listener;
    // The second argument bounds the wait, so the stall ends as a timeout within about a second
    // rather than holding the test.
    EXPECT_EQ(receive(listener, 1000), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    EXPECT_EQ(home.finish(), QStringList());
    EXPECT_EQ(listener.from("+ Retrieving message #1 (120b size)"),
              (QStringList{"+ Retrieving message #1 (120b size)", "= Retrieving message #1 (120b size) Error",
                           "+ Logout", "+ "}
               + withListing(1, 70).replaceInStrings("Work", "Home").replaceInStrings("ann@", "home@")
               + QStringList{"+ Retrieving message #1 (70b size)", "= Retrieving message #1 (70b size) Ok",
                             "progress step", "InBox #1 70b from shop@example.com | special offer today | action -1",
                             "+ Logout", "+ ", "+ Done", "ended"}));
    // The failed message's detail says the run timed out waiting for the answer that never came.
    EXPECT_TRUE(listener.details.value("Retrieving message #1 (120b size)").startsWith("timed out"))
        << listener.details.value("Retrieving message #1 (120b size)").toStdString();
    // Only Home's message makes a row; none comes from the work server's misplaced answers.
    ASSERT_EQ(listener.rows.size(), 1);
    EXPECT_EQ(listener.rows.first().subject, "special offer today");
}

// The user moved message "uid2" into the DelBox; the next run meets the account's server so.
struct KeptMoveCase {
    const char *name;
    // What the account's server does in this run.
    QList<QByteArray> transcript;
    bool kept;        // the move is still remembered after the run
    QStringList delBox; // the senders the DelBox holds after the run
};

class KeptMoveTest : public receivetest::ReceiveFixture, public ::testing::WithParamInterface<KeptMoveCase> {};

TEST_P(KeptMoveTest, AMoveLastsWhileTheMessageMayBeOnTheServer)
{
    const KeptMoveCase &c = GetParam();
    ScriptedServer server(c.transcript);
    const qint64 work =
        addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    // Remembers, for the logged identity and this account, that the message with unique id "uid2"
    // was moved to the DelBox, before the run starts.
    dm->boxMoves().remember(dm->loggedIdentity(), work, QStringLiteral("uid2"), QString(), 0, desktop::Box::DelBox);

    RecordingListener listener;
    // Passes the listener's rows on to the data module, so dm->cdsDelBox holds the run's DelBox
    // rows.
    desktop::ReceiveDataAdapter data(*dm);
    listener.data = &data;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    QStringList delBox;
    // Each DelBox row as its sender and, in parentheses, its Prichina column.
    for (int row = 0; row < dm->cdsDelBox.rowCount(); ++row)
        delBox.append(dm->cdsDelBox.text(row, "from") + " (" + dm->cdsDelBox.text(row, "Prichina") + ")");
    EXPECT_EQ(delBox, c.delBox);
    // Asks the move store whether it still holds the move for uid2 after the run.
    EXPECT_EQ(dm->boxMoves().boxOf(dm->loggedIdentity(), work, QStringLiteral("uid2"), QString(), 0).has_value(),
              c.kept);
}

// StillListed: uid2 is listed and fetched, so its row goes to the DelBox with "Moved from InBox"
// and the move is kept. GoneFromTheServer: only uid1 is listed, so the move is forgotten.
// NotFetched: uid2 is listed but its TOP is refused, so no row is made and the move is kept.
// LoginRefused: nothing is listed and the move is kept.
INSTANTIATE_TEST_SUITE_P(
    Runs, KeptMoveTest,
    ::testing::Values(
        KeptMoveCase{"StillListed", loggedIn("ann") + statAndList(2, {100, 100}) + top(1, FromBob) + top(2, FromBob)
                                         + checkpoint(2, 100) + Quit,
                     true, {"Bob <bob@example.org> (Moved from InBox)"}},
        KeptMoveCase{"GoneFromTheServer", loggedIn("ann") + statAndList(1, {100}) + top(1, FromBob) + Quit, false, {}},
        KeptMoveCase{"NotFetched",
                     loggedIn("ann") + statAndList(2, {100, 100}) + top(1, FromBob)
                         + QList<QByteArray>{"C: TOP 2 0", "S: -ERR busy"} + checkpoint(2, 100) + Quit,
                     true, {}},
        KeptMoveCase{"LoginRefused",
                     {"S: +OK ready", "C: USER ann", "S: +OK", "C: PASS pw", "S: -ERR refused"}, true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

class ReceiveFailureTest : public receivetest::ReceiveFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReceiveFailureTest, MarksTheStepAndGoesOnWithTheNextAccount)
{
    const FailureCase &c = GetParam();
    // The work server exists only for cases with a transcript; workPort holds whichever port the
    // Work account is given.
    std::unique_ptr<ScriptedServer> work;
    quint16 workPort = 0;
    if (!c.transcript.isEmpty()) {
        work = std::make_unique<ScriptedServer>(c.transcript);
        workPort = work->port();
    } else {
        QTcpServer unused; // a port nobody listens on once it is closed
        // Listens only to get a free port; the server closes when the block ends, so a later
        // connection to that port is refused.
        ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
        workPort = unused.serverPort();
    }
    // Home has an empty mailbox, so its reports are the fixed ones from
    // receivetest::emptyAccountReports.
    ScriptedServer home(loggedIn("home") + statAndList(0, {}) + Quit);
    addAccount(QStringLiteral("Work"), Host, workPort, QStringLiteral("ann"), QStringLiteral("pw"), c.proto);
    addAccount(QStringLiteral("Home"), Host, home.port(), QStringLiteral("home"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    if (work) {
        EXPECT_EQ(work->finish(), QStringList());
    }
    EXPECT_EQ(home.finish(), QStringList());

    // Expected from "account Work" on: the case's reports, then Home's, then Done and the run's
    // end.
    const QStringList expected = c.reports + receivetest::emptyAccountReports("Home", "home", Host)
                                 + QStringList{"+ Done", "ended"};
    EXPECT_EQ(listener.from("account Work"), expected);
    if (!c.detail.isEmpty()) {
        // A failing case records exactly one detail, for its failed step.
        ASSERT_EQ(listener.details.size(), 1) << listener.details.keys().join(u'\n').toStdString();
        EXPECT_TRUE(listener.details.first().contains(c.detail, Qt::CaseInsensitive)) << listener.details.first().toStdString();
    } else {
        EXPECT_TRUE(listener.details.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, ReceiveFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiveRunTest, UnreadablePasswordFailsOnlyItsAccount)
{
    ScriptedServer home(loggedIn("home") + statAndList(0, {}) + Quit);
    // Work's password is stored under the first key file.
    addAccount(QStringLiteral("Work"), Host, 1, QStringLiteral("ann"), QStringLiteral("pw"));
    // Another key: the stored password no longer decrypts.
    secrets::setKeyFile(temp.filePath(QStringLiteral("other/secret.key")));
    // Home is added after the key changes, so its password is stored under the new key and still
    // decrypts.
    addAccount(QStringLiteral("Home"), Host, home.port(), QStringLiteral("home"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(home.finish(), QStringList());
    const QStringList expected =
        LoginFailed + receivetest::emptyAccountReports("Home", "home", Host) + QStringList{"+ Done", "ended"};
    EXPECT_EQ(listener.from("account Work"), expected);
    // The login step's detail names the account whose password could not be read.
    EXPECT_TRUE(listener.details.value("Login ann@127.0.0.1").contains("Work"));
}

TEST_F(ReceiveRunTest, IdentityWithoutAccountsLogsOnlyItsNameAndDone)
{
    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    // Log entries carry no "+ " prefix: the identity's line, the empty separator and Done.
    EXPECT_EQ(listener.entries, (QStringList{"Receiving \"ann\" identity mail", "", "Done"}));
    EXPECT_TRUE(listener.rows.isEmpty());
}

TEST_F(ReceiveRunTest, RunningMailClientStopsTheRunBeforeAnythingChanges)
{
    QTcpServer server; // must never be reached
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    addAccount(QStringLiteral("Work"), Host, server.serverPort(), QStringLiteral("ann"), QStringLiteral("pw"));
    // The fixture makes the run see the mail client as running.
    pretendMailClientRuns();

    RecordingListener listener;
    desktop::ReceiveDataAdapter data(*dm);
    listener.data = &data;
    // A row from an earlier run, to show the boxes are not emptied when the run stops at once.
    dm->cdsInBox.append({{QStringLiteral("subject"), QStringLiteral("from the last run")}});
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::MailClientRunning);
    // The only report is the client-running notice, with its caption and text.
    EXPECT_EQ(listener.reports,
              QStringList{"client running: Error receiving mail: Please close Fake Mail email client before using "
                          "this program"});
    EXPECT_EQ(dm->cdsInBox.rowCount(), 1);
    // A zero wait finds no pending connection, so the account's server was never contacted.
    EXPECT_FALSE(server.waitForNewConnection(0));
}

TEST_F(ReceiveRunTest, StopDuringTheSecondAccountLeavesTheThirdUntouched)
{
    // One's single message is read in full before Two starts.
    ScriptedServer first(loggedIn("one") + statAndList(1, {100}) + top(1, FromBob) + Quit);
    // The second account has two messages, asked for in one batch; "Stop" comes while the
    // first is reported, so the second is not reported although its answer arrives, and the
    // account is logged out: the server notes any line beyond QUIT.
    ScriptedServer second(loggedIn("two") + statAndList(2, {150, 200}) + top(1, FromBob) + top(2, Offer)
                          + checkpoint(2, 200) + Quit);
    // Three's server only listens; the check at the end shows it got no connection.
    QTcpServer third;
    ASSERT_TRUE(third.listen(QHostAddress::LocalHost));
    addAccount(QStringLiteral("One"), Host, first.port(), QStringLiteral("one"), QStringLiteral("pw"));
    addAccount(QStringLiteral("Two"), Host, second.port(), QStringLiteral("two"), QStringLiteral("pw"));
    addAccount(QStringLiteral("Three"), Host, third.serverPort(), QStringLiteral("three"), QStringLiteral("pw"));

    RecordingListener listener;
    // Becomes true at "account Two" and stays so; the first progress step of Two then asks for the
    // stop.
    bool inSecond = false;
    listener.onReport = [&](const QString &report) {
        inSecond = inSecond || report == "account Two";
        if (inSecond && report == "progress step")
            run->requestStop();
    };
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(first.finish(), QStringList());
    EXPECT_EQ(second.finish(), QStringList());
    EXPECT_FALSE(third.waitForNewConnection(0));
    // From Two's first message on, skipping its begin, end and progress-step reports: its row,
    // then logout and Done; message 2's answer arrives but is not reported.
    EXPECT_EQ(listener.from("+ Retrieving message #1 (150b size)").mid(3),
              (QStringList{"InBox #1 150b from Bob <bob@example.org> | lunch | action -1", "+ Logout", "+ ",
                           "+ Done", "ended"}));
    // One row from One and one from Two's first message.
    EXPECT_EQ(listener.rows.size(), 2);
    EXPECT_FALSE(listener.reports.contains("account Three"));
}

TEST_F(ReceiveRunTest, StopEndsAWaitForASilentServer)
{
    // The server answers the login, takes STAT and then stays silent.
    ScriptedServer silent(loggedIn("ann") + QList<QByteArray>{"C: STAT", "STALL"});
    addAccount(QStringLiteral("Work"), Host, silent.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    RecordingListener listener;
    // Asks for the stop as soon as the STAT step begins.
    listener.onReport = [&](const QString &report) {
        if (report == "+ Status Information")
            run->requestStop();
    };
    QElapsedTimer clock;
    clock.start();
    // The wait allowed is 60000 ms, yet the stop must end it in under 5000 ms.
    EXPECT_EQ(receive(listener, 60000), ReceiveRun::Outcome::Completed);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(silent.finish(), QStringList());
    // The stopped step ends in Error, and no logout is reported after it.
    EXPECT_EQ(listener.from("+ Status Information"),
              (QStringList{"+ Status Information", "= Status Information Error", "+ Done", "ended"}));
}

TEST_F(ReceiveRunTest, ErrorNoStepHandlesEndsTheRunCleanly)
{
    addCategory(QStringLiteral("Broken"), filter::ActionKill, QStringLiteral("3"), receivetest::RuleContains,
                QStringLiteral("x"));
    // A rule edited outside the program into an expression the engine rejects.
    filter::FilterTables &t = dm->filterTables();
    // Replaces the rule's RegularExpr with "($&", an expression the engine rejects when the first
    // header is classified.
    t.rules.setValue(t.rules.rowOfId(receivetest::RuleContains), QStringLiteral("RegularExpr"), QStringLiteral("($&"));
    // The transcript ends with the header and has no QUIT, yet finish must still be empty: after
    // the failure the run does not log out.
    ScriptedServer server(loggedIn("ann") + statAndList(1, {100}) + top(1, FromBob));
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Failed);
    EXPECT_EQ(server.finish(), QStringList());
    ASSERT_GE(listener.reports.size(), 2);
    // The failure shows as the report before the last, starting "failed: ", then "ended"; Done is
    // never logged.
    EXPECT_TRUE(listener.reports.at(listener.reports.size() - 2).startsWith("failed: ")) << listener.reports.join('\n').toStdString();
    EXPECT_EQ(listener.reports.last(), "ended");
    EXPECT_FALSE(listener.entries.contains("Done"));
}

TEST_F(ReceiveRunTest, RowCarriesTheDecodedHeaderAndTheBoxCutsItsTexts)
{
    const QByteArray longSubject = "Subject: " + QByteArray(150, 'x');
    // Message 1 has a Q-encoded ISO-8859-1 From, a To folded over two lines, a B-encoded UTF-8
    // Subject and "Multipart/MIXED" in mixed case; message 2 has no Date, a 150-character subject
    // and multipart/alternative.
    ScriptedServer server(
        loggedIn("ann") + statAndList(2, {4000, 50})
        + top(1, {"From: =?ISO-8859-1?Q?J=F6rg?= <joerg@example.de>", "To: \"Lee, Ann\" <ann@example.org>,",
                  " bob@example.org", "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?=", "Date: Tue, 1 Jul 2003 10:52:37 +0200",
                  "Organization: Example", "Content-Type: Multipart/MIXED;", " boundary=\"b1\""})
        + top(2, {"From: bob@example.org", longSubject, "Content-Type: multipart/alternative; boundary=b2"})
        + checkpoint(2, 50) + Quit);
    const qint64 work =
        addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    desktop::ReceiveDataAdapter data(*dm);
    listener.data = &data;
    dm->cdsInBox.append({{QStringLiteral("subject"), QStringLiteral("from the last run")}});
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    ASSERT_EQ(listener.rows.size(), 2);

    const desktop::ReceivedRow &row = listener.rows.first();
    // Encoded words are decoded: "=F6" in ISO-8859-1 gives ö.
    EXPECT_EQ(row.from, QStringLiteral(u"Jörg <joerg@example.de>"));
    EXPECT_EQ(row.to, QStringLiteral("\"Lee, Ann\" <ann@example.org>"));
    EXPECT_EQ(row.subject, QStringLiteral(u"Привет"));
    // 10:52:37 at +0200 is 08:52:37 UTC.
    EXPECT_EQ(row.date, QDateTime(QDate(2003, 7, 1), QTime(8, 52, 37), QTimeZone::utc()));
    EXPECT_EQ(row.organization, "Example");
    // Multipart/MIXED counts as an attachment whatever its case; message 2's multipart/alternative
    // does not.
    EXPECT_TRUE(row.attachment);
    EXPECT_EQ(row.accountId, work);
    // The row keeps the header with its words decoded and its folded lines as sent, each ending in
    // CRLF.
    EXPECT_EQ(row.header, QStringLiteral(u"From: Jörg <joerg@example.de>\r\nTo: \"Lee, Ann\" <ann@example.org>,\r\n"
                                         u" bob@example.org\r\nSubject: Привет\r\n"
                                         u"Date: Tue, 1 Jul 2003 10:52:37 +0200\r\nOrganization: Example\r\n"
                                         u"Content-Type: Multipart/MIXED;\r\n boundary=\"b1\"\r\n"));
    EXPECT_FALSE(listener.rows[1].attachment);
    EXPECT_FALSE(listener.rows[1].date.isValid());

    // The InBox holds this run's rows only, their ids from 1, the subject cut to its field.
    const table::Table &inBox = dm->cdsInBox;
    ASSERT_EQ(inBox.rowCount(), 2);
    EXPECT_EQ(inBox.id(0), 1);
    EXPECT_EQ(inBox.text(0, "subject"), QStringLiteral(u"Привет"));
    EXPECT_EQ(inBox.value(0, "date").toDateTime(), row.date);
    // The size comes from the listing (4000), not from the header's length.
    EXPECT_EQ(inBox.integer(0, "size"), 4000);
    EXPECT_EQ(inBox.integer(0, "messagenum"), 1);
    EXPECT_TRUE(inBox.boolean(0, "attachment"));
    // The 150-character subject is cut to the InBox field's 100 characters.
    EXPECT_EQ(inBox.text(1, "subject"), QString(100, u'x'));
    EXPECT_FALSE(inBox.value(1, "date").isValid());
    EXPECT_TRUE(dm->cdsDelBox.isEmpty());
}

TEST_F(ReceiveRunTest, HitsOfTheRunReachTheFilterFiles)
{
    const qint64 ads = addCategory(QStringLiteral("Ads"), filter::ActionKill, QStringLiteral("3"),
                                   receivetest::RuleContains, QStringLiteral("offer"));
    addName(dm->cdsFriends, QStringLiteral("SHOP@example.com"));
    ScriptedServer server(loggedIn("ann") + statAndList(2, {100, 100}) + top(1, Offer)
                          + top(2, {"From: other@example.com", "Subject: offer"}) + checkpoint(2, 100) + Quit);
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));

    RecordingListener listener;
    desktop::ReceiveDataAdapter data(*dm);
    listener.data = &data;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    EXPECT_EQ(server.finish(), QStringList());
    // The friend's message stays without asking the categories; only the other one counts.
    EXPECT_EQ(listener.rows.first().box, desktop::Box::InBox);
    EXPECT_EQ(listener.rows.last().box, desktop::Box::DelBox);
    // Reads the filter tables back from the data folder, so the hits checked are those written to
    // the files.
    filter::FilterTables reread(dataDir(), filter::Program::Desktop, filter::WriteMode::AtExit);
    reread.open();
    // One hit each for the Ads category and its expression: message 2 only, since the friend's
    // message skipped the categories.
    EXPECT_EQ(reread.category.integer(reread.category.rowOfId(ads), "Hits"), 1);
    EXPECT_EQ(reread.expr.integer(0, "Hits"), 1);
    // The DelBox row's Prichina names the field, rule and text that matched.
    EXPECT_EQ(dm->cdsDelBox.text(0, "Prichina"), "\"Subject\" contains \"offer\"");
}

// Another program holds the category file's lock past the wait at the end of the run: the
// run says its hits were not saved, and the file stays as that program leaves it.
TEST_F(ReceiveRunTest, HitsNotSavedWhenTheFileStaysLockedSaySo)
{
    addCategory(QStringLiteral("Ads"), filter::ActionKill, QStringLiteral("3"), receivetest::RuleContains,
                QStringLiteral("offer"));
    ScriptedServer server(loggedIn("ann") + statAndList(1, {100}) + top(1, Offer) + Quit);
    addAccount(QStringLiteral("Work"), Host, server.port(), QStringLiteral("ann"), QStringLiteral("pw"));
    // The category file's path and its bytes before the run, to compare with its bytes after.
    const QString categories = dm->filterTables().pathOf(dm->filterTables().category);
    QFile before(categories);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();
    // Holds the file's lock as another program would, for the whole run.
    QLockFile held(categories + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));

    RecordingListener listener;
    desktop::ReceiveSnapshot snapshot = desktop::takeReceiveSnapshot(*dm, nullptr);
    // Shortens the wait for the lock to 100 ms; ReceiveRun is built directly here so the snapshot
    // can be changed first.
    snapshot.filter->setLockWaitMs(100);
    desktop::ReceiveRun run(std::move(snapshot), listener, mailClients);
    EXPECT_EQ(run.run(), ReceiveRun::Outcome::Failed);
    EXPECT_EQ(server.finish(), QStringList());
    ASSERT_GE(listener.reports.size(), 3);
    // Done comes before the failure: the hits are saved after the accounts are read, and failing
    // to save them fails the run.
    EXPECT_EQ(listener.reports.mid(listener.reports.size() - 3, 1), QStringList{"+ Done"});
    EXPECT_TRUE(listener.reports.at(listener.reports.size() - 2).startsWith("failed: the filter hits were not saved: "))
        << listener.reports.at(listener.reports.size() - 2).toStdString();
    EXPECT_EQ(listener.reports.last(), "ended");
    QFile after(categories);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The file keeps the bytes it had before the run.
    EXPECT_EQ(after.readAll(), stored);
}

} // namespace

namespace {

TEST_F(ReceiveRunTest, TextsComeInTheUsersLanguage)
{
    // The German language file is copied into the data folder, where the translator looks for it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), path("German.lng")));
    QObject owner;
    // owner deletes the translator when the test ends.
    auto *translator = new i18n::TTranslator(dataDir(), &owner);
    translator->ChangeLanguage(i18n::TLanguage::German);
    const desktop::ReceiveTexts german = desktop::receiveTexts(translator);
    EXPECT_EQ(german.login, "Anmelden");
    EXPECT_EQ(german.message, "Nachricht #<%msgnum> wird abgerufen (<%msgsize> Byte)");
    EXPECT_EQ(german.closeClientCaption, "Fehler beim Empfangen der Post");
    EXPECT_EQ(german.workLimit, "Filterkategorien nicht angewandt: <%notice>");
    // Without a translator the texts are the English ones.
    EXPECT_EQ(desktop::receiveTexts(nullptr).login, "Login");
}

} // namespace
