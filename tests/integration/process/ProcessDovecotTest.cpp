#include "desktop/mail/ProcessTestSupport.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"

using desktop::ProcessRun;
using desktop::ReceiveRun;
using testsupport::DovecotServer;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");
const QString Password = QStringLiteral("open sesame");

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return "From: " + from + "\r\nTo: owner@example.org\r\nSubject: " + subject + "\r\n\r\nText of " + subject + "\r\n";
}

class ProcessDovecotTest : public processtest::ProcessFixture {
protected:
    void SetUp() override
    {
        processtest::ProcessFixture::SetUp();
        server = std::make_unique<DovecotServer>(DovecotServer::Options{{{Alice, Password}, {Bob, Password}}});
    }

    qint64 addDovecotAccount(const QString &description, const QString &user)
    {
        return addAccount(description, server->host(), server->pop3Port(), user, Password);
    }

    int logins(const QString &user) const
    {
        return int(server->log().count(QStringLiteral("Login: user=<%1>").arg(user)));
    }

    std::unique_ptr<DovecotServer> server;
};

TEST_F(ProcessDovecotTest, DeletesTheDelBoxRowsOfTwoAccountsWithOneLoginEachAndNothingElse)
{
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    const QByteArray keepAlice = message("friend@example.org", "for alice");
    const QByteArray keepBob = message("friend@example.org", "for bob");
    for (const QByteArray &m : {keepAlice, message("a@spammy.example", "a"), message("c@spammy.example", "c")})
        server->addMessage(Alice, m);
    for (const QByteArray &m : {message("b@spammy.example", "b"), keepBob, message("d@spammy.example", "d")})
        server->addMessage(Bob, m);
    addDovecotAccount(QStringLiteral("Alice"), Alice);
    addDovecotAccount(QStringLiteral("Bob"), Bob);

    receivetest::RecordingListener received;
    desktop::ReceiveDataAdapter data(*dm);
    received.data = &data;
    ASSERT_EQ(receive(received), ReceiveRun::Outcome::Completed);
    ASSERT_EQ(dm->cdsDelBox.rowCount(), 4);
    ASSERT_EQ(logins(Alice), 1) << server->log().toStdString();

    // Sorted by sender, the view shows the accounts' rows in turn: Alice's #2, Bob's #1,
    // Alice's #3, Bob's #3. A second session per account would find its later numbers
    // shifted by the deletions of the first.
    dm->cdsDelBox.setCurrentIndex(QStringLiteral("from_asc"));
    processtest::RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);

    EXPECT_EQ(logins(Alice), 2) << server->log().toStdString();
    EXPECT_EQ(logins(Bob), 2) << server->log().toStdString();
    EXPECT_EQ(listener.entries.filter(QStringLiteral("Deleting message")),
              (QStringList{"Deleting message #2 from account \"Alice\"", "Deleting message #3 from account \"Alice\"",
                           "Deleting message #1 from account \"Bob\"", "Deleting message #3 from account \"Bob\""}));
    EXPECT_TRUE(listener.details.isEmpty()) << listener.details.values().join('\n').toStdString();
    EXPECT_TRUE(dm->cdsDelBox.isEmpty());
    EXPECT_EQ(server->messages(Alice), QList<QByteArray>{keepAlice});
    EXPECT_EQ(server->messages(Bob), QList<QByteArray>{keepBob});
}

TEST_F(ProcessDovecotTest, RowWhoseDeletionFailsStaysAndItsMessageToo)
{
    server->addMessage(Alice, message("a@spammy.example", "a"));
    server->addMessage(Alice, message("b@spammy.example", "b"));
    const qint64 alice = addDovecotAccount(QStringLiteral("Alice"), Alice);
    // Message 7 does not exist on the server: its deletion is refused.
    addDelBoxRow(alice, 7, filter::ActionKill);
    addDelBoxRow(alice, 2, filter::ActionKill);

    processtest::RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #7").arg(alice)});
    EXPECT_TRUE(listener.reports.contains("= Deleting message #7 from account \"Alice\" Error"));
    EXPECT_EQ(server->messages(Alice), QList<QByteArray>{message("a@spammy.example", "a")});
}

} // namespace
