// Servers that claim what they do not hold, break off, or stall, and a process short of
// file descriptors: the collector takes only what is listed, stops at a broken connection,
// lets no entry hold another and stores a window whatever the descriptor limit.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include "proxy/MailBox.h"
#include "proxy/MailBoxSizes.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>

using namespace collectortest;

namespace {

const QList<QByteArray> ListedTwo = {"STAT",   "LIST",   "UIDL",   "TOP 1 0", "TOP 2 0", "LIST 2",
                                     "RETR 1", "RETR 2", "LIST 2", "DELE 1",  "DELE 2",  "QUIT"};

struct ServerFault {
    QByteArray command;
    Fault fault;
    QByteArray statusLine;
};

// A STAT that claims more than the server lists.
struct CountCase {
    const char *name;
    QByteArray statLine;
    QList<ServerFault> faults;  // besides the STAT answer
    QList<QByteArray> commands;
    QString warning;
};

void PrintTo(const CountCase &c, std::ostream *out)
{
    *out << c.name;
}

const CountCase countCases[] = {
    {"StatOfIntMax", "+OK 2147483647 999", {}, ListedTwo,
     QStringLiteral("Warning: the server announced 2147483647 messages and lists 2: the listed ones are collected")},
    // The reader holds a count beyond any message number at the largest one.
    {"StatBeyondIntMax", "+OK 4294967296 1", {}, ListedTwo,
     QStringLiteral("Warning: the server announced 2147483647 messages and lists 2: the listed ones are collected")},
    // Without LIST, UIDL n proves the answers in step.
    {"ListRefusedUidlListsTwo", "+OK 2147483647 999", {{"LIST", Fault::Refuse, "-ERR no LIST"}},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "UIDL 2", "RETR 1", "RETR 2", "UIDL 2", "DELE 1", "DELE 2", "QUIT"},
     QStringLiteral("Warning: the server announced 2147483647 messages and lists 2: the listed ones are collected")},
    {"StatBelowTheListingTakesItsCount", "+OK 1 100", {},
     {"STAT", "LIST", "UIDL", "TOP 1 0", "LIST 1", "RETR 1", "LIST 1", "DELE 1", "QUIT"}, {}},
};

class CollectorCountTest : public CollectorFixture, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CollectorCountTest, CollectsTheListedMessagesOnly)
{
    const CountCase &c = GetParam();
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    server.addMessage(Ham2);
    server.setFault("STAT", Fault::Refuse, c.statLine);
    for (const ServerFault &rule : c.faults)
        server.setFault(rule.command, rule.fault, rule.statusLine);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    const bool both = c.commands.contains("RETR 2");
    EXPECT_EQ(stored(alice), both ? sorted({Ham, Ham2}) : QList<QByteArray>{Ham});
    EXPECT_EQ(server.messages(), both ? QList<QByteArray>() : QList<QByteArray>{Ham2});
    EXPECT_EQ(server.commandsAfterLogin(), c.commands);
    EXPECT_EQ(log().filter(QStringLiteral("Warning: ")), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
}

INSTANTIATE_TEST_SUITE_P(Counts, CollectorCountTest, ::testing::ValuesIn(countCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CollectorFixture, ServerThatListsNothingFailsTheEntry)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    server.setFault("STAT", Fault::Refuse, "+OK 2147483647 999");
    server.setFault("LIST", Fault::Refuse, "-ERR no LIST");
    server.setFault("UIDL", Fault::Refuse, "-ERR no UIDL");
    addEntry(addUser(QStringLiteral("alice")), server.port());

    runOnce();

    EXPECT_EQ(server.commandsAfterLogin(), (QList<QByteArray>{"STAT", "LIST", "UIDL"}));
    EXPECT_EQ(server.messages(), QList<QByteArray>{Ham});
    EXPECT_TRUE(log().contains(
        QStringLiteral("Error: the server lists none of its messages (LIST and UIDL refused: no UIDL)")));
}

// The server drops the connection at one command of a window: nothing more is sent on it,
// nothing is deleted, and what was fetched whole before is kept.
struct DropCase {
    const char *name;
    QByteArray droppedAt;
    int storedBefore;  // the first messages already in the mailbox
};

void PrintTo(const DropCase &c, std::ostream *out)
{
    *out << c.name;
}

const DropCase dropCases[] = {
    {"AtATop", "TOP 2 0", 0},
    // The group of RETRs whose checkpoint never came takes none of its messages.
    {"AtARetr", "RETR 3", 0},
    {"AtADele", "DELE 2", 4},
};

class CollectorDropTest : public CollectorFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(CollectorDropTest, SendsNothingMoreAndDeletesNothing)
{
    const DropCase &c = GetParam();
    FakePop3Server server(RemoteLogin, RemotePassword);
    const QList<QByteArray> hams = {Ham, Ham2, Ham + "3\r\n", Ham + "4\r\n"};
    for (const QByteArray &ham : hams)
        server.addMessage(ham);
    server.setFault(c.droppedAt, Fault::Drop);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    EXPECT_EQ(server.commands().last(), c.droppedAt);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.messages(), hams);
    EXPECT_EQ(stored(alice), sorted(hams.first(c.storedBefore)));
    EXPECT_EQ(log().filter(QStringLiteral("Error: ")), QStringList{QStringLiteral("Error: connection closed by the server")});
}

INSTANTIATE_TEST_SUITE_P(Drops, CollectorDropTest, ::testing::ValuesIn(dropCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A server that leaves one answer out or sends one twice: every later answer would answer
// the command before it, so a spam header would drop the ham before it, or a message stored
// under another's number (and recorded as stored) would have that other deleted unseen by
// the next run. The checkpoint of the group catches it; nothing of the group is taken.
struct OutOfStepCase {
    const char *name;
    ServerFault fault;
    bool pipelining;
    int storedFirst; // the first kept messages stored by the run that met the fault
};

void PrintTo(const OutOfStepCase &c, std::ostream *out)
{
    *out << c.name;
}

// The kept messages 1, 3 and 4 are fetched in the groups {1, 3} and {4}.
const OutOfStepCase outOfStepCases[] = {
    {"TopLeftUnanswered", {"TOP 1 0", Fault::Skip, {}}, true, 0},
    {"TopAnsweredTwice", {"TOP 1 0", Fault::Twice, {}}, true, 0},
    {"RetrLeftUnanswered", {"RETR 1", Fault::Skip, {}}, true, 0},
    {"RetrAnsweredTwice", {"RETR 1", Fault::Twice, {}}, true, 0},
    // One command at a time: the second answer would stand in for the next command's.
    {"RetrAnsweredTwiceWithoutPipelining", {"RETR 1", Fault::Twice, {}}, false, 0},
    {"RetrLeftUnansweredInTheSecondGroup", {"RETR 4", Fault::Skip, {}}, true, 2},
};

class CollectorOutOfStepTest : public CollectorFixture, public ::testing::WithParamInterface<OutOfStepCase> {};

TEST_P(CollectorOutOfStepTest, DeletesNothingAndTheNextRunCollectsEachUnderItsOwnNumber)
{
    const OutOfStepCase &c = GetParam();
    FakePop3Server server(RemoteLogin, RemotePassword);
    const QList<QByteArray> messages = {Ham, Spam, Ham + "3\r\n", Ham + "4\r\n"};
    const QList<QByteArray> kept = {messages[0], messages[2], messages[3]};
    for (const QByteArray &message : messages)
        server.addMessage(message);
    if (c.pipelining)
        server.offerPipelining();
    server.setFault(c.fault.command, c.fault.fault);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    settings.openSpoolFiles = 2;

    runOnce();

    EXPECT_EQ(server.messages(), messages) << "deleted without QUIT";
    EXPECT_EQ(stored(alice), sorted(kept.first(c.storedFirst)));
    EXPECT_EQ(log().filter(QStringLiteral("Error: ")).size(), 1) << log().join(QLatin1Char('\n')).toStdString();

    server.clearFaults();
    runOnce();

    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_EQ(stored(alice), sorted(kept));
}

INSTANTIATE_TEST_SUITE_P(Faults, CollectorOutOfStepTest, ::testing::ValuesIn(outOfStepCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One server stalls in the middle of its answers; the other entry is collected meanwhile,
// and the stalled one ends at its deadline, long before its read time-out.
TEST_F(CollectorFixture, StalledEntryEndsAtItsDeadlineWithoutHoldingAnother)
{
    FakePop3Server stalling(RemoteLogin, RemotePassword);
    FakePop3Server quick(RemoteLogin, RemotePassword);
    stalling.addMessage(Ham);
    stalling.addMessage(Ham2);
    stalling.setFault("RETR 2", Fault::Stall);
    quick.addMessage(Ham2);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    proxy::TLocalUser &bob = addUser(QStringLiteral("bob"));
    addEntry(alice, stalling.port());
    addEntry(bob, quick.port());
    settings.concurrentEntries = 2;
    settings.entryDeadlineMs = 2000;
    settings.remoteTimeoutMs = 10 * 60 * 1000;

    const proxy::TMailCollector::RunResult run = makeCollector()->runOnce();

    EXPECT_EQ(stored(bob), QList<QByteArray>{Ham2});
    EXPECT_TRUE(quick.messages().isEmpty());
    EXPECT_TRUE(stored(alice).isEmpty()) << "taken before a checkpoint proved it";
    EXPECT_EQ(stalling.messages(), (QList<QByteArray>{Ham, Ham2}));
    EXPECT_EQ(run.failedEntries, 1);
    EXPECT_FALSE(run.stopped);
    const QStringList lines = log();
    const QString deadline = QStringLiteral(
        "Error: the entry took longer than 2 seconds: ended, its other messages wait for the next run");
    const qsizetype ended = lines.indexOf(deadline);
    const qsizetype bobStored = lines.indexOf(QStringLiteral("Info: message 1 is in <bob> mailbox"));
    ASSERT_GE(ended, 0) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(bobStored, 0);
    EXPECT_LT(bobStored, ended) << "bob's entry did not wait for alice's";
    EXPECT_EQ(lines.last(), QStringLiteral("Info: Collecting mail complete"));
}

// A window of more accepted messages than the process may open files: stored whole, all.
class CollectorDescriptorLimitTest : public CollectorFixture {
protected:
    void TearDown() override
    {
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_before);
    }

    // Leaves room for `more` files beyond those open now.
    bool lowerLimit(rlim_t more)
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_before) != 0)
            return false;
        rlimit lowered = m_before;
        lowered.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count()) + more;
        m_lowered = lowered.rlim_cur < m_before.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        return m_lowered;
    }

    rlimit m_before{};
    bool m_lowered = false;
};

TEST_F(CollectorDescriptorLimitTest, WindowBeyondTheLimitIsStoredWhole)
{
    constexpr int Messages = 150;
    FakePop3Server server(RemoteLogin, RemotePassword);
    QList<QByteArray> sent;
    for (int i = 0; i < Messages; ++i) {
        sent.append(Ham + "number " + QByteArray::number(i) + "\r\n");
        server.addMessage(sent.last());
    }
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    settings.openSpoolFiles = 16;
    ASSERT_TRUE(lowerLimit(64)) << "cannot lower the limit on open files";

    runOnce();

    TearDown();
    m_lowered = false;
    EXPECT_EQ(stored(alice), sorted(sent));
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_EQ(log().filter(QStringLiteral("Error: ")), QStringList());
}

// A mailbox a local client holds is waited for once per window, not once per group of
// spool files: the rest of the window is not fetched and stays on the server.
TEST_F(CollectorFixture, LockedMailBoxIsWaitedForOncePerWindow)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    const QList<QByteArray> hams = {Ham, Ham2, Ham + "3\r\n", Ham + "4\r\n"};
    for (const QByteArray &ham : hams)
        server.addMessage(ham);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());
    settings.openSpoolFiles = 2;
    ASSERT_TRUE(alice.MailBox->Lock(0)) << "a local mail client is logged in";

    runOnce();

    alice.MailBox->Unlock();
    EXPECT_EQ(server.commandsAfterLogin(), (QList<QByteArray>{"STAT", "LIST", "UIDL", "TOP 1 0", "TOP 2 0", "TOP 3 0",
                                                              "TOP 4 0", "LIST 4", "RETR 1", "RETR 2", "LIST 2", "QUIT"}));
    EXPECT_EQ(server.messages(), hams);
    EXPECT_TRUE(stored(alice).isEmpty());
    QStringList refused;
    for (int number = 1; number <= 4; ++number)
        refused.append(QStringLiteral("Error: error message %1 to <alice> mailbox: can't lock mailbox").arg(number));
    EXPECT_EQ(log().filter(QStringLiteral("Error: ")), refused);
}

// Spool files of a collector that was killed in a window are removed when the next one
// starts; messages and other files stay.
TEST_F(CollectorFixture, SpoolFilesLeftByAKilledRunAreSweptAtStart)
{
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    const QDir box(folderOf(alice));
    for (int i = 0; i < 3; ++i) {
        QFile spool(alice.MailBox->SpoolPath());
        ASSERT_TRUE(spool.open(QIODevice::WriteOnly));
        spool.write("half a message\r\n");
    }
    const QString message = alice.MailBox->Store(Ham);
    QFile other(box.filePath(QStringLiteral(".mfnot-a-spool.tmp")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    settings.stateDir.clear();

    std::unique_ptr<proxy::TMailCollector> collector = makeCollector();
    collector->setInterval(60);
    collector->start();
    collector->terminateAndWait();

    QStringList left = box.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    left.removeAll(QLatin1String(proxy::TMailBox::LockFileName));
    // The mailbox's own files stay too: the sequence of its names and the sizes it keeps.
    EXPECT_EQ(left, (QStringList{QLatin1String(proxy::TMailBox::SequenceFileName),
                                 QLatin1String(proxy::MailBoxSizes::SizesFileName),
                                 QStringLiteral(".mfnot-a-spool.tmp"), message}));
    EXPECT_EQ(log(), (QStringList{QStringLiteral("Warning: removed 3 spool files that an earlier run left in <alice> mailbox"),
                                  QStringLiteral("Info: Started and ready to serve"),
                                  QStringLiteral("Info: Mail collector terminated due TERM signal")}));
}

} // namespace
