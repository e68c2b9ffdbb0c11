#include "Pop3TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace proxy::testing {
namespace {

class Pop3ServerLifecycleTest : public Pop3ServerFixture {};

TEST_F(Pop3ServerLifecycleTest, LogsStartBindingAndRebinding)
{
    // Saved now because rebinding to port 0 gets a new port, and the expected log must name both
    // the old and the new one.
    const quint16 firstPort = port();
    // Changing the binding of an active server is expected to throw; it only succeeds after
    // Deactivate.
    EXPECT_THROW(server->SetBinding(QStringLiteral("127.0.0.1"), 0), std::logic_error);
    server->Deactivate();
    EXPECT_FALSE(server->Active());
    server->SetBinding(QStringLiteral("127.0.0.1"), 0);
    server->Activate();
    EXPECT_TRUE(server->Active());

    const QStringList expected = {
        QStringLiteral("Starting..."),
        QStringLiteral("Binding to interface(s): 127.0.0.1:0"),
        QStringLiteral("Listening on 127.0.0.1:%1").arg(firstPort),
        QStringLiteral("Stopped listening on 127.0.0.1:%1").arg(firstPort),
        QStringLiteral("Rebinding to interface(s): 127.0.0.1:0"),
        QStringLiteral("Listening on 127.0.0.1:%1").arg(port()),
    };
    // The whole log in order, so a missing or extra record fails; the first three records come
    // from the fixture's SetUp.
    EXPECT_EQ(loggedTexts(dataFolder()), expected);
    // Only the first record's kind is checked; the comparison above covers the texts alone.
    EXPECT_EQ(loggedRecords(dataFolder()).front().kind, QStringLiteral("Info"));

    // The rebound server must accept connections at its new port and greet as usual.
    Pop3TestClient client;
    ASSERT_TRUE(client.connectTo(port()));
    EXPECT_EQ(client.reply(), ServerGreeting);
}

struct ListenFailureCase {
    const char *name;
    QString address;
    int port; // -1: the fixture server's port
    QString reason;
};

TEST_F(Pop3ServerLifecycleTest, ListenFailureNamesAddressPortAndReason)
{
    const std::vector<ListenFailureCase> cases = {
        {"port in use", QStringLiteral("127.0.0.1"), -1, QStringLiteral("already in use")},
        {"not an address", QStringLiteral("mail.example"), 1100, QStringLiteral("not an IP address")},
        {"empty address", QString(), 1100, QStringLiteral("not an IP address")},
    };
    for (const ListenFailureCase &c : cases) {
        TPOP3Server other(users, *logger);
        // The -1 case becomes the fixture server's port, so that case binds a port that is already
        // held.
        const int otherPort = c.port < 0 ? port() : c.port;
        other.SetBinding(c.address, quint16(otherPort));
        try {
            // Each case must throw Pop3ServerError; reaching the next line means the second server
            // did listen.
            other.Activate();
            ADD_FAILURE() << c.name << ": activated";
        } catch (const Pop3ServerError &error) {
            const QString message = QString::fromUtf8(error.what());
            // The message is "Cannot listen on <address>:<port>: " and then the reason; in the
            // empty-address case the address part is empty.
            EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot listen on %1:%2: ").arg(c.address).arg(otherPort)))
                << c.name << ": " << error.what();
            EXPECT_TRUE(message.contains(c.reason, Qt::CaseInsensitive)) << c.name << ": " << error.what();
            EXPECT_FALSE(other.Active()) << c.name;
            // The same message must also be in the log, which every server here writes through the
            // fixture's logger.
            EXPECT_TRUE(loggedTexts(dataFolder()).contains(message)) << c.name;
        }
    }
    // The server that holds the port goes on serving.
    Pop3TestClient client;
    ASSERT_TRUE(client.connectTo(port()));
    EXPECT_EQ(client.reply(), ServerGreeting);
}

TEST_F(Pop3ServerLifecycleTest, PrivilegedPortFailureSaysWhy)
{
    TPOP3Server other(users, *logger);
    other.SetBinding(QStringLiteral("127.0.0.1"), 1);
    try {
        other.Activate();
        // Activation worked, so this account may use low ports and the message cannot be checked.
        GTEST_SKIP() << "this account may listen on ports below 1024";
    } catch (const Pop3ServerError &error) {
        // If something else holds port 1, the reason is the in-use one, which this test is not
        // about.
        if (QString::fromUtf8(error.what()).contains(QLatin1String("in use")))
            GTEST_SKIP() << "port 1 is taken: " << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QLatin1String("Cannot listen on 127.0.0.1:1: ")));
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("ports below 1024"))) << error.what();
    }
}

TEST_F(Pop3ServerLifecycleTest, DeactivateEndsEveryConnectionPromptly)
{
    // A lock wait of a minute, far above the 2000 ms the shutdown may take, so the second login
    // can only be ended by the shutdown.
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 60000; });
    Pop3TestClient loggedIn;
    ASSERT_TRUE(loggedIn.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")).startsWith("+OK"));
    // This session never sends QUIT, so the deletion must not be carried out; the file count after
    // shutdown expects all three files.
    loggedIn.sendLine("DELE 1");
    ASSERT_EQ(loggedIn.reply(), QStringLiteral("+OK Message 1 has been deleted"));

    Pop3TestClient waitingForLock;
    ASSERT_TRUE(waitingForLock.connectTo(port()));
    ASSERT_EQ(waitingForLock.reply(), ServerGreeting);
    waitingForLock.sendLine("USER alice");
    ASSERT_EQ(waitingForLock.reply(), QStringLiteral("+OK Please enter password"));
    waitingForLock.sendLine("PASS Tr0ub4dor");
    // Read by the server, whose login now waits for the mailbox.
    ASSERT_TRUE(waitUntil([this] { return loggedTexts(dataFolder()).count(QStringLiteral("RECV:PASS")) == 2; }));

    Pop3TestClient halfALine;
    ASSERT_TRUE(halfALine.connectTo(port()));
    ASSERT_EQ(halfALine.reply(), ServerGreeting);
    // Three bytes with no line end, so this session is in the middle of a line when the server
    // stops.
    halfALine.sendRaw("NOO");

    QElapsedTimer stopping;
    stopping.start();
    server->Deactivate();
    EXPECT_LT(stopping.elapsed(), 2000);

    // The server must close each of the three connections; unread keeps what it sent first, which
    // must not hold the mailbox reply "+OK alice has".
    for (Pop3TestClient *client : {&loggedIn, &waitingForLock, &halfALine}) {
        QByteArray unread;
        EXPECT_TRUE(client->waitForServerClose(ReplyWaitMs, &unread));
        EXPECT_FALSE(unread.contains("+OK alice has")) << "the waiting login got the mailbox";
    }
    // The lock taken by the first login is released by the shutdown.
    EXPECT_FALSE(alice->MailBox->IsLocked());
    EXPECT_EQ(messageFiles(QStringLiteral("alice")).size(), 3);
    // One "server shutting down" and one "Disconnected" record for each of the three sessions.
    EXPECT_EQ(loggedTexts(dataFolder()).filter(QRegularExpression(QStringLiteral(": server shutting down$"))).size(), 3);
    EXPECT_EQ(loggedTexts(dataFolder()).filter(QRegularExpression(QStringLiteral("^Disconnected "))).size(), 3);

    // The server starts again after Deactivate, and alice can log in, so no lock was left behind.
    server->Activate();
    Pop3TestClient again;
    EXPECT_TRUE(again.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")).startsWith("+OK"));
}

TEST_F(Pop3ServerLifecycleTest, DestroyingTheServerFreesTheMailBox)
{
    Pop3TestClient client;
    ASSERT_TRUE(client.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")).startsWith("+OK"));
    EXPECT_TRUE(alice->MailBox->IsLocked());
    QElapsedTimer stopping;
    stopping.start();
    // Destroying the server without Deactivate must also end the session within 2 s and unlock the
    // mailbox.
    server.reset();
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_FALSE(alice->MailBox->IsLocked());
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs));
}

// Logs in to its own mailbox, reads every message and signs off; the first failure seen.
QString readWholeMailBox(quint16 port, const QString &name)
{
    Pop3TestClient client;
    const QString login = client.login(port, name, QStringLiteral("pw-") + name);
    // The PASS reply must announce three messages of 3 × messageSize() bytes; any other reply is
    // returned as the failure.
    if (login != QStringLiteral("+OK %1 has 3 messages (%2b)").arg(name).arg(3 * messageSize()))
        return name + QStringLiteral(": login: ") + login;
    QString tags;
    for (int n = 1; n <= 3; ++n) {
        // RETR answers with a status line, then the message lines, then a lone ".".
        client.sendLine(QByteArray("RETR ") + QByteArray::number(n));
        if (client.reply() != QStringLiteral("+OK %1 octets").arg(messageSize()))
            return name + QStringLiteral(": RETR status");
        QStringList lines;
        for (QString line = client.reply(); line != QLatin1String("."); line = client.reply()) {
            if (line.startsWith(QLatin1Char('<')))
                return name + QStringLiteral(": RETR body ") + line;
            lines.append(line);
        }
        // The second line is "Subject: Message X"; its last character is the tag, collected to
        // show which messages were read.
        tags += lines.value(1).right(1);
        if (lines != messageLines(lines.value(1).back()))
            return name + QStringLiteral(": message %1 garbled").arg(n);
    }
    // Sorted so the check does not depend on which number holds which tag; each user has messages
    // D, E and F, so "DEF" means each was read once.
    std::sort(tags.begin(), tags.end());
    if (tags != QStringLiteral("DEF"))
        return name + QStringLiteral(": read ") + tags;
    client.sendLine("QUIT");
    if (client.reply() != QLatin1String("+OK Dozi Vuvizo signed off"))
        return name + QStringLiteral(": QUIT");
    // An empty string means the whole session went through.
    return {};
}

TEST_F(Pop3ServerLifecycleTest, ServesManyClientsAtOnce)
{
    constexpr int ClientCount = 20;
    QStringList names;
    for (int i = 0; i < ClientCount; ++i) {
        // Zero-padded names user00 to user19, each with its own password and a mailbox of three
        // messages.
        names.append(QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0')));
        addUser(names.back(), QStringLiteral("pw-") + names.back(), QStringLiteral("DEF"));
    }
    std::vector<QString> failures(ClientCount);
    // A spin barrier: each thread counts itself in and yields until all twenty have started, so
    // the logins reach the server together.
    std::atomic<int> ready{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < ClientCount; ++i) {
        clients.emplace_back([&, i] {
            ++ready;
            while (ready < ClientCount)
                std::this_thread::yield();
            // Each thread writes only its own slot, so the vector needs no lock; the joins below
            // make the writes visible here.
            failures[size_t(i)] = readWholeMailBox(port(), names.at(i));
        });
    }
    for (std::thread &client : clients)
        client.join();
    for (const QString &failure : failures)
        EXPECT_EQ(failure, QString());
    // All twenty sessions must be logged as disconnected after their QUIT.
    EXPECT_TRUE(waitForDisconnectLogged(ClientCount));
}

} // namespace
} // namespace proxy::testing
