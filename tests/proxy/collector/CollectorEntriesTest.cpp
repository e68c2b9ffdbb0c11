// Which entries a run fetches, in which order, and how a failing entry leaves the next one
// alone.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include "collections/StreamIO.h"
#include "platform/secrets/Secrets.h"

#include <QDir>
#include <QTcpServer>

using namespace collectortest;

namespace {

// Builds the exact log lines for one entry whose server holds a single message: the message passes
// the filters, is stored in the named mailbox and is deleted. The port goes into the connecting
// line, and every entry in these tests logs in as alice.remote.
QStringList fetchedOneHam(quint16 port, const QString &mailBox)
{
    return {QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%1...").arg(port),
            QStringLiteral("Info: retrieving number of messages..."),
            QStringLiteral("Info: 1 messages on server"),
            QStringLiteral("Info: retrieving 1 message header"),
            QStringLiteral("Info: alpplying filters on 1 message header"),
            QStringLiteral("Info: message 1 ok, retrieving body"),
            QStringLiteral("Info: putting message 1 to <%1> mailbox").arg(mailBox),
            QStringLiteral("Info: message 1 is in <%1> mailbox").arg(mailBox),
            QStringLiteral("Info: deleting message 1 from server")};
}

// Wraps the entries' lines between the run's opening and closing lines. The + is evaluated before
// <<, so the closing line is appended after the entries.
QStringList wholeRun(const QStringList &entries)
{
    return QStringList{QStringLiteral("Info: Collecting mail...")} + entries
        << QStringLiteral("Info: Collecting mail complete");
}

TEST_F(CollectorFixture, EntriesWithoutTheirConnectionOrDisabledAreSkippedSilently)
{
    // The four servers share one login and password and each holds the same message. Only the
    // connection name of the entry, or its Enabled flag, decides whether that server is fetched.
    FakePop3Server gone(RemoteLogin, RemotePassword);
    FakePop3Server disabled(RemoteLogin, RemotePassword);
    FakePop3Server dialUp(RemoteLogin, RemotePassword);
    FakePop3Server lan(RemoteLogin, RemotePassword);
    for (FakePop3Server *server : {&gone, &disabled, &dialUp, &lan})
        server->addMessage(Ham);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    addEntry(alice, gone.port(), RemotePassword, QStringLiteral("Dial-up removed from the phonebook"));
    // addEntry returns a reference to the entry the collector will run, so clearing Enabled here
    // takes effect in runOnce.
    addEntry(alice, disabled.port(), RemotePassword, QStringLiteral("LAN")).Enabled = false;
    // Connection names compare without regard to the case of the letters.
    addEntry(alice, dialUp.port(), RemotePassword, QStringLiteral("OFFICE dial-up"));
    addEntry(alice, lan.port(), RemotePassword, QStringLiteral("lan"));

    runOnce();

    // A connection count of 0 shows that these entries were dropped before any connection was
    // made, not after a failed login; their message stays on the server.
    for (FakePop3Server *skipped : {&gone, &disabled}) {
        EXPECT_EQ(skipped->connectionCount(), 0);
        EXPECT_EQ(skipped->messages(), QList<QByteArray>{Ham});
    }
    EXPECT_TRUE(dialUp.messages().isEmpty());
    EXPECT_TRUE(lan.messages().isEmpty());
    EXPECT_EQ(stored(alice), (QList<QByteArray>{Ham, Ham}));
    // The log holds only the two fetched entries, in the order they were added; the skipped ones
    // leave no line at all.
    EXPECT_EQ(log(), wholeRun(fetchedOneHam(dialUp.port(), QStringLiteral("alice"))
                              + fetchedOneHam(lan.port(), QStringLiteral("alice"))));
}

// An entry whose stored password does not decrypt any more (the key file was replaced) is
// not tried with the empty password standing in for it; the run says why and goes on.
TEST_F(CollectorFixture, EntryWithAnUnreadablePasswordIsSkippedAndNamed)
{
    // This server accepts the empty password. If the collector tried the empty password for the
    // unreadable one, it would connect and log in, and the connection count checked below would
    // not be 0.
    FakePop3Server unreadable(RemoteLogin, QString());
    FakePop3Server lan(RemoteLogin, RemotePassword);
    for (FakePop3Server *server : {&unreadable, &lan})
        server->addMessage(Ham);
    // Resets the key file when the test leaves by any path, a failed ASSERT included, so later
    // tests do not inherit either key file set here.
    struct KeyFileBack {
        ~KeyFileBack() { secrets::setKeyFile(QString()); }
    } keyFileBack;
    secrets::setKeyFile(QDir(dataDir()).filePath(QStringLiteral("key/secret.key")));
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    proxy::TAccount &lost = addEntry(alice, unreadable.port(), QStringLiteral("old password"));
    addEntry(alice, lan.port());
    // Saving with the first key and rereading after switching to the replaced key yields an entry
    // whose stored password cannot be decrypted; the ASSERT confirms that.
    collections::StreamWriter out;
    lost.SaveToStream(out);
    secrets::setKeyFile(QDir(dataDir()).filePath(QStringLiteral("replaced/secret.key")));
    collections::StreamReader in(out.bytes());
    proxy::TAccount reread;
    reread.LoadFromStream(in);
    ASSERT_TRUE(reread.PasswordUnreadable());
    // The live entry's readable password is cleared, and the unreadable one is taken over from the
    // reread copy. The run then sees the entry as it would after a reload under the replaced key.
    lost.LoginPassword.clear();
    lost.KeepUnreadablePassword(reread);

    runOnce();

    EXPECT_EQ(unreadable.connectionCount(), 0);
    EXPECT_TRUE(lan.messages().isEmpty());
    // The warning names the entry and its user, and the run goes on to fetch the other entry
    // normally.
    EXPECT_EQ(log(), QStringList{QStringLiteral("Info: Collecting mail...")}
                         << QStringLiteral("Warning: entry alice.remote@127.0.0.1 of <alice> skipped: its password "
                                           "cannot be read, set it again")
                         << fetchedOneHam(lan.port(), QStringLiteral("alice"))
                         << QStringLiteral("Info: Collecting mail complete"));
}

// A failing entry logs its error and the run goes on with the next entry.
struct FailingEntry {
    const char *name;
    QString password;
    // For the values other than 0 and -1, the number itself is written into the entry's
    // ServerPort.
    int port;           // 0: the port of a server that takes the login; -1: one nobody listens on
    QString errorLine;  // "*" at the end: the line begins with the rest
};

void PrintTo(const FailingEntry &entry, std::ostream *out)
{
    *out << entry.name;
}

const FailingEntry failingEntries[] = {
    {"WrongPassword", QStringLiteral("wrong"), 0, QStringLiteral("Error: [AUTH] Authentication failed.")},
    {"NobodyListens", RemotePassword, -1, QStringLiteral("Error: cannot connect to 127.0.0.1:*")},
    {"PortOutOfRange", RemotePassword, 70000, QStringLiteral("Error: 70000 is not a TCP port")},
};

class FailingEntryTest : public CollectorFixture, public ::testing::WithParamInterface<FailingEntry> {};

// The failing entry is added before a working one, so a passing test shows that the failure did
// not stop the run.
TEST_P(FailingEntryTest, IsLoggedAndTheNextEntryIsFetched)
{
    const FailingEntry &c = GetParam();
    FakePop3Server first(RemoteLogin, RemotePassword);
    FakePop3Server second(RemoteLogin, RemotePassword);
    first.addMessage(Ham);
    second.addMessage(Ham2);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    proxy::TAccount &failing = addEntry(alice, first.port(), c.password);
    // Listening on port 0 obtains a free local port. The QTcpServer is destroyed at the end of
    // this block, so nothing listens there when runOnce connects.
    if (c.port == -1) {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        failing.ServerPort = closed.serverPort();
    } else if (c.port != 0) {
        failing.ServerPort = c.port;
    }
    addEntry(alice, second.port());

    runOnce();

    // The first server keeps its message, and no QUIT reached it, so no deletion was committed
    // there.
    EXPECT_EQ(first.messages(), QList<QByteArray>{Ham});
    EXPECT_FALSE(first.commands().contains("QUIT"));
    EXPECT_TRUE(second.messages().isEmpty());
    EXPECT_EQ(stored(alice), QList<QByteArray>{Ham2});
    // The connecting line is built from the port the entry actually holds, so it shows the port
    // that was tried in every case.
    QStringList expected = wholeRun(
        QStringList{QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%1...").arg(failing.ServerPort),
                    c.errorLine}
        + fetchedOneHam(second.port(), QStringLiteral("alice")));
    // expectLog is used here rather than an exact comparison, because the NobodyListens line ends
    // in "*" and only its beginning is fixed.
    expectLog(log(), expected, 0);
    // No log line may contain the entry's password, whatever the failure.
    for (const QString &line : log())
        EXPECT_FALSE(line.contains(c.password)) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Entries, FailingEntryTest, ::testing::ValuesIn(failingEntries),
                         [](const auto &info) { return std::string(info.param.name); });

// Both users have an entry for the same remote account, and alice's entry runs first. Her run
// stores the accepted message and deletes both, so bob's entry finds the server empty.
TEST_F(CollectorFixture, TwoUsersOfOneRemoteAccountTheFirstEmptiesIt)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    server.addMessage(Ham);
    server.addMessage(Spam);
    proxy::TLocalUser &alice = addUser(QStringLiteral("alice"));
    proxy::TLocalUser &bob = addUser(QStringLiteral("bob"));
    addEntry(alice, server.port());
    addEntry(bob, server.port());

    runOnce();

    EXPECT_EQ(stored(alice), QList<QByteArray>{Ham});
    EXPECT_TRUE(stored(bob).isEmpty());
    EXPECT_TRUE(server.messages().isEmpty());
    const QStringList lines = log();
    // Checked first so that mid() below is given at least four lines to take.
    ASSERT_GE(lines.size(), 4);
    // The last four lines belong to bob's entry. Its connecting line still reads alice.remote
    // because both entries use the same remote login.
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%1...").arg(server.port()),
                           QStringLiteral("Info: retrieving number of messages..."),
                           QStringLiteral("Info: 0 messages on server"),
                           QStringLiteral("Info: Collecting mail complete")}));
}

} // namespace
