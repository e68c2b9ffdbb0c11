// The record of stored messages whose deletion was not yet committed: after a connection
// that broke between DELE and QUIT, the next one deletes them without storing them again.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include "proxy/CollectorRecord.h"

#include <QDir>
#include <QFile>

using namespace collectortest;

namespace {

// Runs the collector as the other tests do, and adds access to the record it keeps in the state
// folder.
class CollectorRecordRunTest : public CollectorFixture {
protected:
    // The record the collector uses for alice's entry: state folder, mailbox name, host, the
    // server's port and the remote login. fileName keeps each of these apart. Each call builds a
    // new object over the same file.
    proxy::CollectorRecord recordOf(const FakePop3Server &server) const
    {
        return proxy::CollectorRecord(settings.stateDir, QStringLiteral("alice"), QStringLiteral("127.0.0.1"),
                                      server.port(), RemoteLogin);
    }

    // Hidden files are listed too, so an empty result means no record or leftover file of any kind
    // remains.
    QStringList stateFiles() const
    {
        return QDir(settings.stateDir).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(CollectorRecordRunTest, BrokenQuitThenNextRunDeletesWithoutStoringAgain)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    server.addMessage(Spam);
    server.addMessage(Ham2);
    // The connection breaks after the DELEs, so the fake server commits none of them and keeps all
    // three messages.
    server.setFault("QUIT", Fault::Drop);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();
    ASSERT_EQ(stored(alice), sorted({Ham, Ham2}));
    ASSERT_EQ(server.messages(), (QList<QByteArray>{Ham, Spam, Ham2})) << "the server committed without QUIT";

    // With the fault gone the second run can QUIT. The counts taken here let only the second run's
    // commands and log be compared.
    server.clearFaults();
    const qsizetype firstRunLines = log().size();
    const qsizetype firstRunCommands = server.commands().size();
    runOnce();

    EXPECT_EQ(stored(alice), sorted({Ham, Ham2}));
    EXPECT_TRUE(server.messages().isEmpty());
    // UIDL shows messages 1 and 3 as already stored, so they get no TOP and no RETR. Only message
    // 2 is filtered again and dropped, and all three are deleted before QUIT.
    EXPECT_EQ(server.commands().mid(firstRunCommands),
              (QList<QByteArray>{"USER alice.remote", "PASS " + RemotePassword.toUtf8(), "CAPA", "STAT", "LIST", "UIDL",
                                 "TOP 2 0", "LIST 2", "DELE 1", "DELE 2", "DELE 3", "QUIT"}));
    expectLog(log().mid(firstRunLines),
              {QStringLiteral("Info: Collecting mail..."),
               QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%PORT%..."),
               QStringLiteral("Info: retrieving number of messages..."),
               QStringLiteral("Info: 3 messages on server"),
               QStringLiteral("Info: message 1 is already in <alice> mailbox"),
               QStringLiteral("Info: deleting message 1 from server"),
               QStringLiteral("Info: retrieving 2 message header"),
               QStringLiteral("Info: alpplying filters on 2 message header"),
               QStringLiteral("Info: deleting message 2 from server"),
               QStringLiteral("Info: message 2 dropped by the black list entry \"spammer@example.com\""),
               QStringLiteral("Info: message 3 is already in <alice> mailbox"),
               QStringLiteral("Info: deleting message 3 from server"),
               QStringLiteral("Info: Collecting mail complete")},
              server.port());
    // The QUIT commits the deletions, after which the record holds nothing and its file is gone.
    EXPECT_TRUE(stateFiles().isEmpty()) << "a committed QUIT leaves nothing to remember";
}

TEST_F(CollectorRecordRunTest, RecordIsPerLocalMailBox)
{
    // Bob's copy of the same remote account was never stored by him.
    FakePop3Server server(RemoteLogin, RemotePassword);
    // The second argument is the id the fake server lists for this message in UIDL.
    server.addMessage(Ham, "kept-by-alice");
    // Written under alice's name although only bob has an entry, so bob's run must use a different
    // file.
    proxy::CollectorRecord alicesRecord = recordOf(server);
    alicesRecord.add("kept-by-alice");
    proxy::TLocalUser &bob = addUser(QStringLiteral("bob"));
    addEntry(bob, server.port());

    runOnce();

    EXPECT_EQ(stored(bob), QList<QByteArray>{Ham});
    EXPECT_TRUE(server.messages().isEmpty());
}

// A shared id cannot tell the two messages apart, so the record entry "same" must not spare either
// from being fetched.
TEST_F(CollectorRecordRunTest, AnIdTwoMessagesShareIsNotTrusted)
{
    // A server that gives two messages one id: skipping by it could delete a message that
    // was never stored.
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham, "same");
    server.addMessage(Ham2, "same");
    recordOf(server).add("same");
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    EXPECT_EQ(stored(alice), sorted({Ham, Ham2}));
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_TRUE(server.commands().contains("RETR 1"));
    EXPECT_TRUE(server.commands().contains("RETR 2"));
}

TEST_F(CollectorRecordRunTest, IdsNoLongerOnTheServerAreForgotten)
{
    struct Case {
        const char *name;
        QList<QByteArray> messages;
    } cases[] = {
        {"EmptyMaildrop", {}},
        {"OtherMessages", {Ham}},
    };
    for (const Case &c : cases) {
        FakePop3Server server(RemoteLogin, RemotePassword);
        for (const QByteArray &message : c.messages)
            server.addMessage(message);
        // The record holds an id the server does not list, written before the entry exists.
        recordOf(server).add("deleted-by-a-quit-before-the-crash");
        // Leaves only this case's entry for the run; otherwise the earlier case's entry, whose
        // server is gone, would run as well.
        users.Clear();
        addEntry(addUser(QStringLiteral("alice")), server.port());

        runOnce();

        EXPECT_TRUE(server.messages().isEmpty()) << c.name;
        // The stale id is dropped, and a record left with nothing is removed.
        EXPECT_TRUE(stateFiles().isEmpty()) << c.name;
    }
}

TEST_F(CollectorRecordRunTest, UnwritableRecordIsLoggedAndMailStillFlows)
{
    // A plain file at the state folder's path, so the record's folder cannot be created.
    QFile blocker(settings.stateDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the state folder should be";
    blocker.close();
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, server.port());

    runOnce();

    EXPECT_EQ(stored(alice), QList<QByteArray>{Ham});
    EXPECT_TRUE(server.messages().isEmpty());
    const QStringList lines = log();
    // The record error is logged between storing and deleting. Mail still flows, so the message is
    // deleted anyway. ASSERT_LT makes sure index stored + 2 exists before it is read.
    const qsizetype stored = lines.indexOf(QStringLiteral("Info: message 1 is in <alice> mailbox"));
    ASSERT_GE(stored, 0);
    ASSERT_LT(stored + 2, lines.size());
    EXPECT_TRUE(lines[stored + 1].startsWith(QStringLiteral("Error: cannot create the folder of the collector record")))
        << lines[stored + 1].toStdString();
    EXPECT_EQ(lines[stored + 2], QStringLiteral("Info: deleting message 1 from server"));
}

// The file of a record, as names and contents.
class CollectorRecordFileTest : public ::testing::Test {
protected:
    // A new temporary folder for each test, removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(CollectorRecordFileTest, OneFilePerMailBoxServerPortAndLogin)
{
    using proxy::CollectorRecord;
    // The file name the other cases are compared against.
    const QString base = CollectorRecord::fileName("alice", "pop.example.org", 110, "ann");
    struct Case {
        const char *name;
        QString fileName;
        bool same;
    } cases[] = {
        {"MailBoxInOtherCase", CollectorRecord::fileName("ALICE", "pop.example.org", 110, "ann"), true},
        {"ServerInOtherCase", CollectorRecord::fileName("alice", "POP.Example.org", 110, "ann"), true},
        {"OtherMailBox", CollectorRecord::fileName("bob", "pop.example.org", 110, "ann"), false},
        {"OtherServer", CollectorRecord::fileName("alice", "pop2.example.org", 110, "ann"), false},
        {"OtherPort", CollectorRecord::fileName("alice", "pop.example.org", 995, "ann"), false},
        {"LoginInOtherCase", CollectorRecord::fileName("alice", "pop.example.org", 110, "Ann"), false},
        {"FieldsShifted", CollectorRecord::fileName("alic", "epop.example.org", 110, "ann"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.fileName == base, c.same) << c.name;
}

TEST_F(CollectorRecordFileTest, ChangesAreOnDiskAndSurviveAReload)
{
    // add writes to disk at once. The second "id-1" is kept once, so the reread sees two ids in
    // the order first added.
    proxy::CollectorRecord record(dir.path(), "alice", "pop.example.org", 110, "ann");
    record.add("id-1");
    record.add("id-2");
    record.add("id-1");

    proxy::CollectorRecord reread(dir.path(), "alice", "pop.example.org", 110, "ann");
    reread.load();
    EXPECT_EQ(reread.ids(), (QList<QByteArray>{"id-1", "id-2"}));

    // retain keeps the ids its predicate accepts and rewrites the file, which the first object
    // sees after load.
    reread.retain([](const QByteArray &uid) { return uid != "id-1"; });
    record.load();
    EXPECT_EQ(record.ids(), QList<QByteArray>{"id-2"});

    // With no id kept the file is deleted, and no temporary file is left beside it.
    record.retain([](const QByteArray &) { return false; });
    EXPECT_FALSE(QFile::exists(record.filePath()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList())
        << "no file is left beside the record";
}

// What a record file holds after an older version, a crash or damage: ids alone are stored
// messages, a whole pending line is pending, and anything else pending is left out (its
// message is fetched again, never deleted unseen).
TEST_F(CollectorRecordFileTest, ReadsOldDamagedAndPendingLines)
{
    struct Case {
        const char *name;
        QByteArray file;
        QList<QByteArray> stored;
        QList<QByteArray> pending;
    } cases[] = {
        {"IdsAloneAsOlderVersionsWrote", "id-1\nid-2\r\n\nid-1\n", {"id-1", "id-2"}, {}},
        {"PendingLine", "id-1\nid-2\tmf0000000042.msg\t512\n", {"id-1"}, {"id-2"}},
        {"NameOutsideTheMailbox", "id-2\t../../etc/mf0000000042.msg\t512\n", {}, {}},
        {"NameNotOfAMessageFile", "id-2\tmf42.msg\t512\n", {}, {}},
        {"SizeNotANumber", "id-2\tmf0000000042.msg\t5x\n", {}, {}},
        {"NegativeSize", "id-2\tmf0000000042.msg\t-1\n", {}, {}},
        {"FieldMissing", "id-2\tmf0000000042.msg\n", {}, {}},
        {"FieldTooMany", "id-2\tmf0000000042.msg\t512\t1\n", {}, {}},
        {"EmptyId", "\tmf0000000042.msg\t512\nid-3\n", {"id-3"}, {}},
    };
    for (const Case &c : cases) {
        proxy::CollectorRecord record(dir.path(), "alice", "pop.example.org", 110, "ann");
        // Raw bytes are written at the record's own path, bypassing add, so load meets them
        // exactly as given.
        QFile file(record.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        file.close();

        record.load();

        EXPECT_EQ(record.ids(), c.stored) << c.name;
        QList<QByteArray> pending;
        // Only the ids are compared; the order of pending entries is kept.
        for (const proxy::CollectorRecord::Pending &entry : record.pending())
            pending.append(entry.uid);
        EXPECT_EQ(pending, c.pending) << c.name;
    }
}

TEST_F(CollectorRecordFileTest, PendingIdsSettleAsStoredOrAreForgotten)
{
    proxy::CollectorRecord record(dir.path(), "alice", "pop.example.org", 110, "ann");
    record.add("earlier");
    // Three entries written as pending; the id holding a tab is not written, since tab separates
    // the fields.
    record.addPending({{"named", "mf0000000001.msg", 10}, {"not-named", "mf0000000002.msg", 20},
                       {"id\twith a tab", "mf0000000003.msg", 30}});

    // A second object stands for the collector after a crash: it sees only what reached the file.
    proxy::CollectorRecord afterACrash(dir.path(), "alice", "pop.example.org", 110, "ann");
    afterACrash.load();
    ASSERT_EQ(afterACrash.ids(), QList<QByteArray>{"earlier"});
    const QList<proxy::CollectorRecord::Pending> pending = afterACrash.pending();
    ASSERT_EQ(pending.size(), 2) << "an id with a tab is never recorded";
    // Index 1 is "not-named", so the pending list keeps the order in which the entries were added.
    EXPECT_EQ(pending[1].uid, "not-named");
    EXPECT_EQ(pending[1].fileName, QStringLiteral("mf0000000002.msg"));
    EXPECT_EQ(pending[1].bytes, 20);

    // Ids named here become stored. The pending entries that are not named are forgotten: neither
    // id list nor pending list holds "not-named" after the reread.
    afterACrash.settlePending({"named"});
    proxy::CollectorRecord reread(dir.path(), "alice", "pop.example.org", 110, "ann");
    reread.load();
    EXPECT_EQ(reread.ids(), (QList<QByteArray>{"earlier", "named"}));
    EXPECT_TRUE(reread.pending().isEmpty());
}

TEST_F(CollectorRecordFileTest, WithoutAStateFolderNothingIsKept)
{
    // An empty state folder disables the record: add writes nothing and load finds no ids.
    proxy::CollectorRecord record(QString(), "alice", "pop.example.org", 110, "ann");
    record.add("id-1");
    record.load();
    EXPECT_FALSE(record.enabled());
    EXPECT_TRUE(record.ids().isEmpty());
}

} // namespace
