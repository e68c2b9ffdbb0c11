/*
 * Checks how POP3 login handles the mailbox lock and the users list, both shared between sessions
 * and the test thread. A second login to a mailbox held by a session waits up to mailBoxLockWaitMs
 * and is then refused as in use, without freeing the holder's lock. That lock must also survive
 * the users list being cleared and reloaded, and a login waiting for the lock must not hold the
 * users list lock meanwhile. Further tests cover a stored password whose key file is gone, a
 * session that goes on after its user is removed, and a store error that ends the session without
 * committing deletions.
 */
#include "Pop3TestSupport.h"

#include "platform/secrets/Secrets.h"

#include <QDir>
#include <algorithm>
#include <mutex>
#include <QElapsedTimer>
#include <QFile>

namespace proxy::testing {
namespace {

// The expected reply to a successful login, where the total is three test messages of
// messageSize() bytes each.
const QString AliceLoggedIn = QStringLiteral("+OK alice has 3 messages (%1b)").arg(3 * messageSize());

class Pop3LoginTest : public Pop3ServerFixture {
protected:
    // The holder of alice's mailbox quits (the second of two sessions to end); the next
    // login gets in.
    void quitAndLogInAgain(Pop3TestClient &holder)
    {
        // QUIT followed by a fresh login proves that quitting released the lock.
        holder.sendLine("QUIT");
        EXPECT_EQ(holder.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
        ASSERT_TRUE(waitForDisconnectLogged(2));
        Pop3TestClient next;
        EXPECT_EQ(next.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);
    }

    // Logs in as alice up to the PASS, and waits until the server has read it: the login
    // then looks alice up and waits for her mailbox.
    bool startLogin(Pop3TestClient &client)
    {
        const auto passesRead = [this] { return loggedTexts(dataFolder()).count(QStringLiteral("RECV:PASS")); };
        // Counted before connecting, so PASS records of earlier sessions are not taken as this
        // one.
        const qsizetype before = passesRead();
        if (!client.connectTo(port()) || client.reply() != ServerGreeting)
            return false;
        client.sendLine("USER alice");
        if (client.reply() != QStringLiteral("+OK Please enter password"))
            return false;
        client.sendLine("PASS Tr0ub4dor");
        // No reply is read here, so the caller decides when the login may answer.
        return waitUntil([&] { return passesRead() > before; });
    }
};

TEST_F(Pop3LoginTest, SecondLoginToALockedMailBoxIsToldItIsInUse)
{
    // 300 ms keeps the refused wait short, and the elapsed check below shows that the server did
    // wait.
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 300; });
    Pop3TestClient first;
    ASSERT_EQ(first.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);

    Pop3TestClient second;
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(second.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")),
              QStringLiteral("-ERR [IN-USE] Mail box is in use."));
    EXPECT_GE(waited.elapsed(), 250);
    // After the in-use refusal the server sends its sign-off unasked and closes.
    EXPECT_EQ(second.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    EXPECT_TRUE(second.waitForServerClose(ReplyWaitMs));

    // The refused login must not have freed the first session's lock.
    first.sendLine("STAT");
    EXPECT_EQ(first.reply(), QStringLiteral("+OK 3 %1").arg(3 * messageSize()));
    // The test thread still sees the lock as held by the first session.
    EXPECT_TRUE(alice->MailBox->IsLocked());
    quitAndLogInAgain(first);
}

// Re-reading the users list (after `postwick users add`) gives every user a new mailbox
// object; a maildrop a session holds must stay in use all the same.
TEST_F(Pop3LoginTest, MailBoxStaysInUseAfterTheUsersListIsReRead)
{
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 300; });
    Pop3TestClient first;
    ASSERT_EQ(first.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);
    {
        // Takes the users lock while clearing and re-adding, so the server does not read a
        // half-built list. alice now points at a new mailbox object.
        const std::unique_lock reread(users.lock());
        users.Clear();
        alice = addUser(QStringLiteral("alice"), QStringLiteral("Tr0ub4dor"), QString());
        bob = addUser(QStringLiteral("bob"), QString(), QString());
    }

    Pop3TestClient second;
    EXPECT_EQ(second.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")),
              QStringLiteral("-ERR [IN-USE] Mail box is in use."));
    // Lock(0) tries without waiting. It must fail even though this mailbox object is new and was
    // never locked by the test.
    EXPECT_FALSE(alice->MailBox->Lock(0)) << "the collector would store into a mailbox a client reads";
    quitAndLogInAgain(first);
}

// carol's password was protected with a key file that has gone since.
TEST_F(Pop3LoginTest, UnreadableStoredPasswordRefusesEveryPasswordAndTheLogSaysWhy)
{
    const QString keyFile = dir.filePath(QStringLiteral("config/secret.key"));
    const QString usersFile = dir.filePath(QStringLiteral("users.mfd"));
    // Set before saving, so the stored password depends on this key file.
    secrets::setKeyFile(keyFile);
    {
        TLocalUsers stored;
        TLocalUser *carol = stored.Add();
        carol->SetMailBoxName(QStringLiteral("carol"));
        carol->SetMailBoxPassword(QStringLiteral("local"));
        carol->MailBox->SetPath(mailBoxFolder(QStringLiteral("carol")));
        stored.SaveToFile(usersFile);
    }
    ASSERT_TRUE(QFile::remove(keyFile));
    // Set again after the removal, so the missing file is noticed when the users are loaded.
    secrets::setKeyFile(keyFile);
    ASSERT_TRUE(QDir().mkpath(mailBoxFolder(QStringLiteral("carol"))));
    {
        const std::unique_lock reread(users.lock());
        users.LoadFromFile(usersFile);
    }

    // Both an empty password and the one that was stored are refused. Each attempt logs one error,
    // hence the two refusals counted below.
    for (const QString &password : {QString(), QStringLiteral("local")}) {
        Pop3TestClient client;
        EXPECT_EQ(client.login(port(), QStringLiteral("carol"), password),
                  QStringLiteral("-ERR [AUTH] Incorrect password."));
        EXPECT_EQ(client.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    }
    ASSERT_TRUE(waitForDisconnectLogged(2));
    const std::vector<LoggedRecord> records = loggedRecords(dataFolder());
    // The error must name the user, contain the key file path and say what ends the state.
    const auto refusals = std::count_if(records.begin(), records.end(), [&](const LoggedRecord &r) {
        return r.kind == QLatin1String("Error")
               && r.text.startsWith(QStringLiteral("Login refused: the stored password of <carol> cannot be read"))
               && r.text.contains(keyFile) && r.text.contains(QLatin1String("until a new password is set"));
    });
    EXPECT_EQ(refusals, 2);
}

TEST_F(Pop3LoginTest, LoginWaitsWhileTheMailBoxIsBrieflyLocked)
{
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 5000; });
    // The test thread takes the lock itself, with no wait.
    ASSERT_TRUE(alice->MailBox->Lock(0));
    Pop3TestClient client;
    ASSERT_TRUE(startLogin(client));

    // 200 ms of silence shows the login is waiting rather than refused, and unlocking then lets it
    // finish well inside the 5000 ms wait.
    EXPECT_FALSE(client.readLine(200)) << "answered while the mailbox was locked";
    alice->MailBox->Unlock();
    EXPECT_EQ(client.reply(), AliceLoggedIn);
}

TEST_F(Pop3LoginTest, UsersListIsFreeWhileALoginWaitsForTheMailBox)
{
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 3000; });
    ASSERT_TRUE(alice->MailBox->Lock(0));
    Pop3TestClient client;
    ASSERT_TRUE(startLogin(client));
    {
        QElapsedTimer waited;
        waited.start();
        // If the waiting login held the users lock, this would block until its 3000 ms wait ran
        // out; a time under 1000 ms shows that it does not.
        const std::unique_lock editing(users.lock());
        EXPECT_LT(waited.elapsed(), 1000) << "the login held the users list while waiting";
    }
    alice->MailBox->Unlock();
    EXPECT_EQ(client.reply(), AliceLoggedIn);
}

TEST_F(Pop3LoginTest, SessionOutlivesTheUsersRemovalFromTheList)
{
    Pop3TestClient client;
    ASSERT_EQ(client.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);
    // Listing order is captured while the user still exists, to know which file is message 1.
    const QStringList order = listingOrder(QStringLiteral("alice"));
    {
        const std::unique_lock editing(users.lock());
        // The session has to keep working on its own after the entry is gone, and the test's
        // pointer is cleared because it no longer names a listed user.
        users.Remove(0);
    }
    alice = nullptr;
    client.sendLine("DELE 1");
    EXPECT_EQ(client.reply(), QStringLiteral("+OK Message 1 has been deleted"));
    client.sendLine("QUIT");
    EXPECT_EQ(client.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs));
    // QUIT committed DELE 1 even though the user is gone: message 1's file is deleted and two
    // files remain.
    EXPECT_FALSE(messageFiles(QStringLiteral("alice")).contains(order.at(0)));
    EXPECT_EQ(messageFiles(QStringLiteral("alice")).size(), 2);
}

TEST_F(Pop3LoginTest, StoreErrorEndsTheConnectionWithoutCommitting)
{
    Pop3TestClient client;
    ASSERT_EQ(client.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);
    const QStringList order = listingOrder(QStringLiteral("alice"));
    client.sendLine("DELE 1");
    ASSERT_EQ(client.reply(), QStringLiteral("+OK Message 1 has been deleted"));
    // Removing message 2's file behind the session's back makes the next RETR hit a store error.
    ASSERT_TRUE(QFile::remove(mailBoxFolder(QStringLiteral("alice")) + QLatin1Char('/') + order.at(1)));

    client.sendLine("RETR 2");
    QByteArray unread;
    // The server closes without starting any reply to RETR.
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs, &unread));
    EXPECT_EQ(unread, QByteArray()) << "no reply is started for a message that cannot be read";
    ASSERT_TRUE(waitForDisconnectLogged());
    EXPECT_FALSE(alice->MailBox->IsLocked());
    // Message 1 was only marked, so it survives, and the test removed message 2. Only the first
    // and third remain, sorted to compare with messageFiles.
    QStringList kept = {order.at(0), order.at(2)};
    kept.sort();
    EXPECT_EQ(messageFiles(QStringLiteral("alice")), kept);

    bool errorLogged = false;
    for (const LoggedRecord &record : loggedRecords(dataFolder()))
        errorLogged |= record.kind == QLatin1String("Error") && record.text.contains(QLatin1String("mail box error"));
    EXPECT_TRUE(errorLogged);
}

} // namespace
} // namespace proxy::testing
