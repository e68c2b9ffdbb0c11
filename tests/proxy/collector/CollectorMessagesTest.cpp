// One remote entry and what becomes of its messages: stored, deleted, or left on the
// server, with the log the user reads.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include "proxy/MailBoxSizes.h"

#include <QDir>

using namespace collectortest;

namespace {

// One fault the fake server applies to one command, handed to setFault in this field order. For
// Refuse the status line is the server's answer. The UIDL row shows it can carry a whole
// multi-line reply ("+OK", a line, "."). Drop and Stall rows leave it empty.
struct FaultRule {
    QByteArray command;
    Fault fault;
    QByteArray statusLine;
};

// How the test prepares alice's mailbox before the run. Locked takes the mailbox lock itself with
// Lock(0). FolderMissing removes the mailbox folder after the entry exists. Ready leaves it as
// addUser made it.
enum class MailBoxState { Ready, Locked, FolderMissing };

// Which filters the run sees. In the rows, Fixture drops Spam by the black list and Lottery by a
// category. Broken calls breakFilters. SubjectRequired adds the "No subject" category on top of
// the fixture's filters.
enum class Filters {
    Fixture,
    Broken,           // every expression fails in the engine
    SubjectRequired,  // plus a category that kills a message whose header has no Subject
};

// One parameterised case. The server is loaded with messages in list order, so the n-th entry is
// POP3 message n. The rest is the expected result of a single run.
struct Scenario {
    const char *name;
    QList<QByteArray> messages;
    QList<FaultRule> faults;
    MailBoxState mailBox = MailBoxState::Ready;
    Filters filters = Filters::Fixture;
    // Compared after sorting, since the mailbox's file order need not follow the server's.
    // remaining is compared in server order.
    QList<QByteArray> stored;
    QList<QByteArray> remaining;
    // The login exchange (USER, PASS, CAPA) is left out by commandsAfterLogin. The list must match
    // exactly, so an extra or missing command fails the case.
    QList<QByteArray> commands; // from STAT on
    // Lines print the server address with %PORT%, and expectLog is given the server's port
    // alongside them.
    QStringList log;            // between "Collecting mail..." and "Collecting mail complete"
};

// gtest prints parameters with this in failure output; printing only the name keeps the message
// bytes out of it.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

// Lines each connection logs before any per-message work; count is the number STAT reported.
// opening(0) alone is the whole log of an empty maildrop.
QStringList opening(int count)
{
    return {QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%PORT%..."),
            QStringLiteral("Info: retrieving number of messages..."),
            QStringLiteral("Info: %1 messages on server").arg(count)};
}

// Logged for TOP n 0 and the filtering of its result. rejected and fetching both start with it, so
// every filtered message logs these two lines first.
QStringList header(int number)
{
    return {QStringLiteral("Info: retrieving %1 message header").arg(number),
            QStringLiteral("Info: alpplying filters on %1 message header").arg(number)};
}

QString deleting(int number)
{
    return QStringLiteral("Info: deleting message %1 from server").arg(number);
}

// The drop reasons the log gives for Spam (black list) and Lottery (category), as the rows that
// use them expect.
const QString BlackListed = QStringLiteral("the black list entry \"spammer@example.com\"");
const QString LotteryCategory = QStringLiteral("category \"Lottery\": \"Subject\" contains \"lottery\"");

// A dropped message: its header lines, then the deletion, then the reason. The deletion line comes
// before "dropped by". rejected(1, BlackListed) gives four lines.
QStringList rejected(int number, const QString &reason)
{
    return header(number) << deleting(number) << QStringLiteral("Info: message %1 dropped by %2").arg(number).arg(reason);
}

// The header passed the filters and the body is about to be fetched.
QStringList fetching(int number)
{
    return header(number) << QStringLiteral("Info: message %1 ok, retrieving body").arg(number);
}

QStringList putting(int number)
{
    return {QStringLiteral("Info: putting message %1 to <alice> mailbox").arg(number)};
}

// The full path of a stored message: fetching (3 lines), putting (1), stored, then deleted, 6
// lines in all. The list is built with + and then extended with <<.
QStringList accepted(int number)
{
    return fetching(number) + putting(number)
        << QStringLiteral("Info: message %1 is in <alice> mailbox").arg(number)
        << QStringLiteral("Info: deleting message %1 from server").arg(number);
}

// Logged after an error on message n; the rows that expect it list that message under remaining.
QString staysOnServer(int number)
{
    return QStringLiteral("Warning: message %1 stays on server").arg(number);
}

// Kept without filtering after the header could not be read.
QStringList keptUnfiltered(int number, const QString &why)
{
    // Only the retrieval line appears, with no filtering line: the message is stored and deleted
    // without a verdict. why is the server's text without its "-ERR", e.g. "no TOP here".
    return QStringList{QStringLiteral("Info: retrieving %1 message header").arg(number),
                       QStringLiteral("Warning: message %1 header not read (%2): keeping it unfiltered").arg(number).arg(why)}
        + putting(number) << QStringLiteral("Info: message %1 is in <alice> mailbox").arg(number) << deleting(number);
}

// Lines far beyond 64 KiB, in the header and in the body.
const QByteArray LongLines = "From: ann@example.net\r\nX-Trace: " + QByteArray(100 * 1024, 'h')
                             + "\r\nSubject: long lines\r\n\r\n" + QByteArray(300 * 1024, 'b') + "\r\nend\r\n";
// Starts with the blank line that ends a header, so TOP yields no header lines. Under
// SubjectRequired it is still stored.
const QByteArray WithoutHeader = "\r\nonly a body\r\n";

// Rows follow Scenario's field order. In these rows the TOPs for all messages come before any
// RETR, and each DELE follows the storing of its window. A run that breaks before QUIT, as in the
// Drop and Stall rows, leaves every message on the server.
const Scenario scenarios[] = {
    {"EmptyMaildropQuits", {}, {}, MailBoxState::Ready, Filters::Fixture, {}, {}, {"STAT", "QUIT"}, opening(0)},
    {"AcceptedIsStoredByteForByte",
     {Ham}, {}, MailBoxState::Ready, Filters::Fixture,
     {Ham}, {}, {"STAT", "LIST", "UIDL", "TOP 1 0", "LIST 1", "RETR 1", "LIST 1", "DELE 1", "QUIT"},
     opening(1) + accepted(1)},
    {"LoneCrAndLfInsideLinesAreStoredAsSent",
     {"From: ann@example.net\r\nSubject: a\rb\r\n\r\nbody\r\r\nsoft=\r\nbreak\n.\nnot the end\r\n"}, {},
     MailBoxState::Ready, Filters::Fixture,
     {"From: ann@example.net\r\nSubject: a\rb\r\n\r\nbody\r\r\nsoft=\r\nbreak\n.\nnot the end\r\n"}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "LIST 1", "RETR 1", "LIST 1", "DELE 1", "QUIT"},
     opening(1) + accepted(1)},
    {"RejectedAreDeletedWithoutRetr",
     {Spam, Lottery}, {}, MailBoxState::Ready, Filters::Fixture,
     {}, {}, {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "DELE 1", "DELE 2", "QUIT"},
     opening(2) + rejected(1, BlackListed) + rejected(2, LotteryCategory)},
    {"MixedInServerOrder",
     {Spam, Ham, Ham2}, {}, MailBoxState::Ready, Filters::Fixture,
     {Ham, Ham2}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "TOP 3 0", "LIST 3",
      "RETR 2", "RETR 3", "LIST 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"},
     opening(3) + rejected(1, BlackListed) + accepted(2) + accepted(3)},
    {"RefusedRetrStaysAndTheNextMessageFollows",
     {Ham, Ham2}, {{"RETR 1", Fault::Refuse, "-ERR message is locked"}}, MailBoxState::Ready, Filters::Fixture,
     {Ham2}, {Ham},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "RETR 2", "LIST 2", "DELE 2", "QUIT"},
     opening(2) + fetching(1)
         << QStringLiteral("Error: error retrieving message 1: message is locked") << staysOnServer(1)
         << accepted(2)},
    // A header that was not read is no verdict: rules that hit an empty header must not
    // delete the message unseen.
    {"RefusedTopKeepsTheMessageUnfiltered",
     {Spam, Ham}, {{"TOP 1 0", Fault::Refuse, "-ERR no TOP here"}}, MailBoxState::Ready, Filters::SubjectRequired,
     {Spam, Ham}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "RETR 2", "LIST 2", "DELE 1", "DELE 2", "QUIT"},
     opening(2) + keptUnfiltered(1, QStringLiteral("no TOP here")) + accepted(2)},
    {"HeaderWithoutLinesKeepsTheMessageUnfiltered",
     {WithoutHeader}, {}, MailBoxState::Ready, Filters::SubjectRequired,
     {WithoutHeader}, {}, {"STAT", "LIST", "UIDL", "TOP 1 0", "LIST 1", "RETR 1", "LIST 1", "DELE 1", "QUIT"},
     opening(1) + keptUnfiltered(1, QStringLiteral("the server sent no header lines"))},
    {"SubjectRequiredStillDropsAHeaderWithoutOne",
     {"From: ann@example.net\r\n\r\nno subject\r\n", Ham}, {}, MailBoxState::Ready, Filters::SubjectRequired,
     {Ham}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 2", "LIST 2", "DELE 1", "DELE 2", "QUIT"},
     opening(2) + rejected(1, QStringLiteral("category \"No subject\": \"Subject\" is missing \"\"")) + accepted(2)},
    // One message with lines beyond any line cap neither ends the entry nor is cut.
    {"LinesBeyond64KiBAreCollectedWhole",
     {LongLines, Ham2}, {}, MailBoxState::Ready, Filters::Fixture,
     {LongLines, Ham2}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "RETR 2", "LIST 2", "DELE 1", "DELE 2", "QUIT"},
     opening(2) + accepted(1) + accepted(2)},
    {"LockedMailBoxLeavesTheMessage",
     {Ham, Spam}, {}, MailBoxState::Locked, Filters::Fixture,
     {}, {Ham}, {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "LIST 1", "DELE 2", "QUIT"},
     opening(2) + fetching(1) + putting(1)
         << QStringLiteral("Error: error message 1 to <alice> mailbox: can't lock mailbox") << staysOnServer(1)
         << rejected(2, BlackListed)},
    // Nothing is fetched that cannot be stored.
    {"MissingMailBoxFolderLeavesTheMessage",
     {Ham, Spam}, {}, MailBoxState::FolderMissing, Filters::Fixture,
     {}, {Ham}, {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "DELE 2", "QUIT"},
     opening(2) + fetching(1)
         << QStringLiteral("Error: error message 1 to <alice> mailbox: *") << staysOnServer(1)
         << rejected(2, BlackListed)},
    {"DropDuringRetrEndsTheEntryWithoutQuit",
     {Ham, Ham2}, {{"RETR 1", Fault::Drop, {}}}, MailBoxState::Ready, Filters::Fixture,
     {}, {Ham, Ham2}, {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1"},
     opening(2) + fetching(1) + fetching(2) << QStringLiteral("Error: connection closed by the server")},
    // RETR 1 was answered, but no checkpoint proved that answer its own: none of the group is taken.
    {"DropInAGroupOfRetrsTakesNoneOfIt",
     {Ham, Ham2}, {{"RETR 2", Fault::Drop, {}}}, MailBoxState::Ready, Filters::Fixture,
     {}, {Ham, Ham2}, {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "RETR 2"},
     opening(2) + fetching(1) + fetching(2) << QStringLiteral("Error: connection closed by the server")},
    {"StalledServerTimesOut",
     {Ham}, {{"RETR 1", Fault::Stall, {}}}, MailBoxState::Ready, Filters::Fixture,
     {}, {Ham}, {"STAT", "LIST", "UIDL", "TOP 1 0", "LIST 1", "RETR 1"},
     opening(1) + fetching(1) << QStringLiteral("Error: timed out after 1500 ms*")},
    // The window's DELEs follow its storing: the stored message is kept, recorded, on both sides.
    {"RefusedDeleEndsTheEntry",
     {Spam, Ham}, {{"DELE 1", Fault::Refuse, "-ERR cannot delete now"}}, MailBoxState::Ready, Filters::Fixture,
     {Ham}, {Spam, Ham},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 2", "LIST 2", "DELE 1", "DELE 2"},
     opening(2) + header(1) << deleting(1) << fetching(2) + putting(2)
         << QStringLiteral("Info: message 2 is in <alice> mailbox") << QStringLiteral("Error: cannot delete now")},
    {"RefusedQuitIsAnError",
     {Spam}, {{"QUIT", Fault::Refuse, "-ERR deletions failed"}}, MailBoxState::Ready, Filters::Fixture,
     {}, {Spam}, {"STAT", "LIST", "UIDL", "TOP 1 0", "LIST 1", "DELE 1", "QUIT"},
     opening(1) + rejected(1, BlackListed) << QStringLiteral("Error: deletions failed")},
    {"FilterErrorEndsTheEntry",
     {Ham, Ham2}, {}, MailBoxState::Ready, Filters::Broken,
     {}, {Ham, Ham2}, {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2"},
     opening(2) + header(1) << QStringLiteral("Info: retrieving 2 message header")
         << QStringLiteral("Error: expression *")},
    {"WithoutUidlEverythingIsCollected",
     {Ham, Lottery}, {{"UIDL", Fault::Refuse, "-ERR UIDL not supported"}}, MailBoxState::Ready, Filters::Fixture,
     {Ham}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "LIST 1", "DELE 1", "DELE 2", "QUIT"},
     opening(2) + accepted(1) + rejected(2, LotteryCategory)},
    {"UnreadableUidlListingIsLikeNoUidl",
     {Ham, Lottery}, {{"UIDL", Fault::Refuse, "+OK\r\nnot a listing\r\n."}}, MailBoxState::Ready, Filters::Fixture,
     {Ham}, {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "LIST 2", "RETR 1", "LIST 1", "DELE 1", "DELE 2", "QUIT"},
     opening(2)
         << QStringLiteral("Warning: cannot use the server's message ids: unexpected line in the answer to UIDL: "
                           "not a listing")
         << accepted(1) + rejected(2, LotteryCategory)},
};

// Combines the collector fixture, with its users, settings and log, with gtest value parameters.
class CollectorMessagesTest : public CollectorFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(CollectorMessagesTest, StoresDeletesOrLeavesAndLogsEachStep)
{
    const Scenario &c = GetParam();
    // A fresh fake server per case, accepting only the remote login and password the fixture's
    // entry uses.
    FakePop3Server server(RemoteLogin, RemotePassword);
    // Adding in order numbers the messages 1, 2, 3… as the expected command lists assume.
    for (const QByteArray &message : c.messages)
        server.addMessage(message);
    // Faults are set before the run starts, so the first matching command already meets them.
    for (const FaultRule &rule : c.faults)
        server.setFault(rule.command, rule.fault, rule.statusLine);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    // The test's own lock, taken after addEntry; the last check expects it to be the only lock
    // still held after the run.
    if (c.mailBox == MailBoxState::Locked) {
        ASSERT_TRUE(alice.MailBox->Lock(0));
    }
    if (c.mailBox == MailBoxState::FolderMissing) {
        // Removed after addUser/addEntry created it, so the run finds a configured mailbox with no
        // folder.
        ASSERT_TRUE(QDir(folderOf(alice)).removeRecursively());
    }
    if (c.filters == Filters::Broken)
        breakFilters();
    // The category's condition "Is missing" with an empty value, which the log renders as
    // "\"Subject\" is missing \"\"".
    if (c.filters == Filters::SubjectRequired)
        addCategory(QStringLiteral("No subject"), QStringLiteral("Is missing"), QStringLiteral("3"), {});

    // One complete collection pass; every check below reads its results afterwards.
    runOnce();

    EXPECT_EQ(stored(alice), sorted(c.stored));
    EXPECT_EQ(server.messages(), c.remaining);
    // Only the commands after login, so authentication details do not enter the expected lists.
    EXPECT_EQ(server.commandsAfterLogin(), c.commands);
    // The case's lines are wrapped in the start and end lines every run logs, even when it ends in
    // an error.
    expectLog(log(),
              QStringList{QStringLiteral("Info: Collecting mail...")} + c.log
                  << QStringLiteral("Info: Collecting mail complete"),
              server.port());
    // Every log line is checked, so the password may appear in no message, error text included.
    for (const QString &line : log())
        EXPECT_FALSE(line.contains(RemotePassword)) << line.toStdString();
    // Only the lock the test took is still taken.
    EXPECT_EQ(alice.MailBox->IsLocked(), c.mailBox == MailBoxState::Locked);
}

// Names each instance after Scenario::name; the names use only letters so gtest accepts them.
INSTANTIATE_TEST_SUITE_P(Scenarios, CollectorMessagesTest, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

// The size LIST gives a collected message is its own: the file less the dots stuffed at the
// start of its CR LF lines (a dot after a lone LF is the message's), noted as it was spooled.
TEST_F(CollectorFixture, CollectedMessageIsListedWithItsOwnSize)
{
    // Two dots that POP3 stuffing would add sit at the start of CR LF lines ("..one" and "..").
    // ".y" follows a lone LF, so its dot belongs to the message.
    const QByteArray message = "From: ann@example.net\r\nSubject: dots\r\n\r\n..one\r\nx\n.y\r\n..\r\n";
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(message);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    // Stored byte for byte, dots included, so the size cannot be read from the file length alone.
    ASSERT_EQ(stored(alice), QList<QByteArray>{message});
    // Reads the sizes noted while the message was spooled.
    const proxy::MessageSizes sizes = proxy::MailBoxSizes::read(folderOf(alice));
    ASSERT_EQ(sizes.size(), 1);
    // One stuffed dot for "..one" and one for "..", the lone-LF ".y" keeping its dot: the file's
    // size minus 2.
    EXPECT_EQ(sizes.cbegin()->messageBytes, message.size() - 2);
    // After a rescan the mailbox reports the same size for message 1 as the noted one.
    alice.MailBox->Scan();
    EXPECT_EQ(alice.MailBox->MessageSize(1), message.size() - 2);
}

} // namespace
