// One remote entry and what becomes of its messages: stored, deleted, or left on the
// server, with the log the user reads.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include <QDir>

using namespace collectortest;

namespace {

struct FaultRule {
    QByteArray command;
    Fault fault;
    QByteArray statusLine;
};

enum class MailBoxState { Ready, Locked, FolderMissing };

struct Scenario {
    const char *name;
    QList<QByteArray> messages;
    QList<FaultRule> faults;
    MailBoxState mailBox = MailBoxState::Ready;
    bool brokenFilters = false;
    QList<QByteArray> stored;
    QList<QByteArray> remaining;
    QList<QByteArray> commands; // from STAT on
    QStringList log;            // between "Collecting mail..." and "Collecting mail complete"
};

void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

QStringList opening(int count)
{
    return {QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%PORT%..."),
            QStringLiteral("Info: retrieving number of messages..."),
            QStringLiteral("Info: %1 messages on server").arg(count)};
}

QStringList header(int number)
{
    return {QStringLiteral("Info: retrieving %1 message header").arg(number),
            QStringLiteral("Info: alpplying filters on %1 message header").arg(number)};
}

QStringList rejected(int number)
{
    return header(number) << QStringLiteral("Info: deleting message %1 from server").arg(number);
}

QStringList fetching(int number)
{
    return header(number) << QStringLiteral("Info: message %1 ok, retrieving body").arg(number);
}

QStringList putting(int number)
{
    return {QStringLiteral("Info: putting message %1 to <alice> mailbox").arg(number)};
}

QStringList accepted(int number)
{
    return fetching(number) + putting(number)
        << QStringLiteral("Info: message %1 is in <alice> mailbox").arg(number)
        << QStringLiteral("Info: deleting message %1 from server").arg(number);
}

QString staysOnServer(int number)
{
    return QStringLiteral("Warning: message %1 stays on server").arg(number);
}

const Scenario scenarios[] = {
    {"EmptyMaildropQuits", {}, {}, MailBoxState::Ready, false, {}, {}, {"STAT", "QUIT"}, opening(0)},
    {"AcceptedIsStoredByteForByte",
     {Ham}, {}, MailBoxState::Ready, false,
     {Ham}, {}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "DELE 1", "QUIT"},
     opening(1) + accepted(1)},
    {"LoneCrInALineEndsItAsInEveryMessageFile",
     {"From: ann@example.net\r\nSubject: a\rb\r\n\r\nbody\r\r\n"}, {}, MailBoxState::Ready, false,
     {"From: ann@example.net\r\nSubject: a\r\nb\r\n\r\nbody\r\n\r\n"}, {},
     {"STAT", "UIDL", "TOP 1 0", "RETR 1", "DELE 1", "QUIT"},
     opening(1) + accepted(1)},
    {"RejectedAreDeletedWithoutRetr",
     {Spam, Lottery}, {}, MailBoxState::Ready, false,
     {}, {}, {"STAT", "UIDL", "TOP 1 0", "DELE 1", "TOP 2 0", "DELE 2", "QUIT"},
     opening(2) + rejected(1) + rejected(2)},
    {"MixedInServerOrder",
     {Spam, Ham, Ham2}, {}, MailBoxState::Ready, false,
     {Ham, Ham2}, {},
     {"STAT", "UIDL", "TOP 1 0", "DELE 1", "TOP 2 0", "RETR 2", "DELE 2", "TOP 3 0", "RETR 3", "DELE 3", "QUIT"},
     opening(3) + rejected(1) + accepted(2) + accepted(3)},
    {"RefusedRetrStaysAndTheNextMessageFollows",
     {Ham, Ham2}, {{"RETR 1", Fault::Refuse, "-ERR message is locked"}}, MailBoxState::Ready, false,
     {Ham2}, {Ham}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "TOP 2 0", "RETR 2", "DELE 2", "QUIT"},
     opening(2) + fetching(1)
         << QStringLiteral("Error: error retrieving message 1: message is locked") << staysOnServer(1)
         << accepted(2)},
    {"RefusedTopLeavesAnEmptyHeaderThatPasses",
     {Ham}, {{"TOP 1 0", Fault::Refuse, "-ERR no TOP here"}}, MailBoxState::Ready, false,
     {Ham}, {}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "DELE 1", "QUIT"},
     opening(1) + accepted(1)},
    {"LockedMailBoxLeavesTheMessage",
     {Ham, Spam}, {}, MailBoxState::Locked, false,
     {}, {Ham}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "TOP 2 0", "DELE 2", "QUIT"},
     opening(2) + fetching(1) + putting(1)
         << QStringLiteral("Error: error message 1 to <alice> mailbox: can't lock mailbox") << staysOnServer(1)
         << rejected(2)},
    {"MissingMailBoxFolderLeavesTheMessage",
     {Ham, Spam}, {}, MailBoxState::FolderMissing, false,
     {}, {Ham}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "TOP 2 0", "DELE 2", "QUIT"},
     opening(2) + fetching(1) + putting(1)
         << QStringLiteral("Error: error message 1 to <alice> mailbox: *") << staysOnServer(1) << rejected(2)},
    {"DropDuringRetrEndsTheEntryWithoutQuit",
     {Ham, Ham2}, {{"RETR 1", Fault::Drop, {}}}, MailBoxState::Ready, false,
     {}, {Ham, Ham2}, {"STAT", "UIDL", "TOP 1 0", "RETR 1"},
     opening(2) + fetching(1) << QStringLiteral("Error: connection closed by the server")},
    {"DropAfterAStoreKeepsEverythingOnTheServer",
     {Ham, Ham2}, {{"RETR 2", Fault::Drop, {}}}, MailBoxState::Ready, false,
     {Ham}, {Ham, Ham2}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "DELE 1", "TOP 2 0", "RETR 2"},
     opening(2) + accepted(1) + fetching(2) << QStringLiteral("Error: connection closed by the server")},
    {"StalledServerTimesOut",
     {Ham}, {{"RETR 1", Fault::Stall, {}}}, MailBoxState::Ready, false,
     {}, {Ham}, {"STAT", "UIDL", "TOP 1 0", "RETR 1"},
     opening(1) + fetching(1) << QStringLiteral("Error: timed out after 1500 ms*")},
    {"RefusedDeleEndsTheEntry",
     {Spam, Ham}, {{"DELE 1", Fault::Refuse, "-ERR cannot delete now"}}, MailBoxState::Ready, false,
     {}, {Spam, Ham}, {"STAT", "UIDL", "TOP 1 0", "DELE 1"},
     opening(2) + rejected(1) << QStringLiteral("Error: cannot delete now")},
    {"RefusedQuitIsAnError",
     {Spam}, {{"QUIT", Fault::Refuse, "-ERR deletions failed"}}, MailBoxState::Ready, false,
     {}, {Spam}, {"STAT", "UIDL", "TOP 1 0", "DELE 1", "QUIT"},
     opening(1) + rejected(1) << QStringLiteral("Error: deletions failed")},
    {"FilterErrorEndsTheEntry",
     {Ham, Ham2}, {}, MailBoxState::Ready, true,
     {}, {Ham, Ham2}, {"STAT", "UIDL", "TOP 1 0"},
     opening(2) + header(1) << QStringLiteral("Error: expression *")},
    {"WithoutUidlEverythingIsCollected",
     {Ham, Lottery}, {{"UIDL", Fault::Refuse, "-ERR UIDL not supported"}}, MailBoxState::Ready, false,
     {Ham}, {}, {"STAT", "UIDL", "TOP 1 0", "RETR 1", "DELE 1", "TOP 2 0", "DELE 2", "QUIT"},
     opening(2) + accepted(1) + rejected(2)},
};

class CollectorMessagesTest : public CollectorFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(CollectorMessagesTest, StoresDeletesOrLeavesAndLogsEachStep)
{
    const Scenario &c = GetParam();
    FakePop3Server server(RemoteLogin, RemotePassword);
    for (const QByteArray &message : c.messages)
        server.addMessage(message);
    for (const FaultRule &rule : c.faults)
        server.setFault(rule.command, rule.fault, rule.statusLine);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    if (c.mailBox == MailBoxState::Locked) {
        ASSERT_TRUE(alice.MailBox->Lock(0));
    }
    if (c.mailBox == MailBoxState::FolderMissing) {
        ASSERT_TRUE(QDir(folderOf(alice)).removeRecursively());
    }
    if (c.brokenFilters)
        breakFilters();

    runOnce();

    EXPECT_EQ(stored(alice), sorted(c.stored));
    EXPECT_EQ(server.messages(), c.remaining);
    EXPECT_EQ(server.commandsAfterLogin(), c.commands);
    expectLog(log(),
              QStringList{QStringLiteral("Info: Collecting mail...")} + c.log
                  << QStringLiteral("Info: Collecting mail complete"),
              server.port());
    for (const QString &line : log())
        EXPECT_FALSE(line.contains(RemotePassword)) << line.toStdString();
    // Only the lock the test took is still taken.
    EXPECT_EQ(alice.MailBox->IsLocked(), c.mailBox == MailBoxState::Locked);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CollectorMessagesTest, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
