#include "Pop3TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QWriteLocker>

namespace proxy::testing {
namespace {

const QString AliceLoggedIn = QStringLiteral("+OK alice has 3 messages (%1b)").arg(3 * messageSize());

class Pop3LoginTest : public Pop3ServerFixture {
protected:
    // Logs in as alice up to the PASS, and waits until the server has read it: the login
    // then looks alice up and waits for her mailbox.
    bool startLogin(Pop3TestClient &client)
    {
        const auto passesRead = [this] { return loggedTexts(dataFolder()).count(QStringLiteral("RECV:PASS")); };
        const qsizetype before = passesRead();
        if (!client.connectTo(port()) || client.reply() != QStringLiteral("+OK Postwick v1.0 Ready"))
            return false;
        client.sendLine("USER alice");
        if (client.reply() != QStringLiteral("+OK Please enter password"))
            return false;
        client.sendLine("PASS Tr0ub4dor");
        return waitUntil([&] { return passesRead() > before; });
    }
};

TEST_F(Pop3LoginTest, SecondLoginToALockedMailBoxIsToldItIsInUse)
{
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 300; });
    Pop3TestClient first;
    ASSERT_EQ(first.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);

    Pop3TestClient second;
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(second.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")),
              QStringLiteral("-ERR [IN-USE] Mail box is in use."));
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_EQ(second.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    EXPECT_TRUE(second.waitForServerClose(ReplyWaitMs));

    // The refused login must not have freed the first session's lock.
    first.sendLine("STAT");
    EXPECT_EQ(first.reply(), QStringLiteral("+OK 3 %1").arg(3 * messageSize()));
    EXPECT_TRUE(alice->MailBox->IsLocked());
    first.sendLine("QUIT");
    EXPECT_EQ(first.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    ASSERT_TRUE(waitForDisconnectLogged(2));

    Pop3TestClient third;
    EXPECT_EQ(third.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);
}

TEST_F(Pop3LoginTest, LoginWaitsWhileTheMailBoxIsBrieflyLocked)
{
    applySettings([](Pop3ServerSettings &settings) { settings.mailBoxLockWaitMs = 5000; });
    ASSERT_TRUE(alice->MailBox->Lock(0));
    Pop3TestClient client;
    ASSERT_TRUE(startLogin(client));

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
        QWriteLocker editing(&users.lock());
        EXPECT_LT(waited.elapsed(), 1000) << "the login held the users list while waiting";
    }
    alice->MailBox->Unlock();
    EXPECT_EQ(client.reply(), AliceLoggedIn);
}

TEST_F(Pop3LoginTest, SessionOutlivesTheUsersRemovalFromTheList)
{
    Pop3TestClient client;
    ASSERT_EQ(client.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")), AliceLoggedIn);
    const QStringList order = listingOrder(QStringLiteral("alice"));
    {
        QWriteLocker editing(&users.lock());
        users.Remove(0);
    }
    alice = nullptr;
    client.sendLine("DELE 1");
    EXPECT_EQ(client.reply(), QStringLiteral("+OK Message 1 has been deleted"));
    client.sendLine("QUIT");
    EXPECT_EQ(client.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs));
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
    ASSERT_TRUE(QFile::remove(mailBoxFolder(QStringLiteral("alice")) + QLatin1Char('/') + order.at(1)));

    client.sendLine("RETR 2");
    QByteArray unread;
    EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs, &unread));
    EXPECT_EQ(unread, QByteArray()) << "no reply is started for a message that cannot be read";
    ASSERT_TRUE(waitForDisconnectLogged());
    EXPECT_FALSE(alice->MailBox->IsLocked());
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
