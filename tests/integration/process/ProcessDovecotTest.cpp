#include "desktop/mail/ProcessTestSupport.h"

#include "desktop/mail/SmtpOutgoingMail.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/SmtpServer.h"

using desktop::ProcessRun;
using desktop::ReceiveRun;
using testsupport::DovecotServer;
using testsupport::SmtpServer;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");
const QString Password = QStringLiteral("open sesame");
// A login that is a whole address: its header copies go to the account's own address.
const QString Carol = QStringLiteral("carol@example.org");
const QString Owner = QStringLiteral("owner@example.org");

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return "From: " + from + "\r\nTo: owner@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <"
           + QByteArray::number(qHash(from + subject)) + "@example.org>\r\n\r\nText of " + subject + "\r\n";
}

class ProcessDovecotTest : public processtest::ProcessFixture {
protected:
    void SetUp() override
    {
        processtest::ProcessFixture::SetUp();
        server = std::make_unique<DovecotServer>(
            DovecotServer::Options{{{Alice, Password}, {Bob, Password}, {Carol, Password}}});
    }

    // Receives the identity's mail into the boxes, as the program does.
    void receiveIntoTheBoxes()
    {
        receivetest::RecordingListener received;
        desktop::ReceiveDataAdapter data(*dm);
        received.data = &data;
        ASSERT_EQ(receive(received), ReceiveRun::Outcome::Completed);
    }

    // Carol's account, whose header copies go to Owner through the given SMTP server.
    qint64 addCarolWithSmtp(const SmtpServer &smtp)
    {
        const qint64 id = addDovecotAccount(QStringLiteral("Carol"), Carol);
        dm->postAccount(id, {{QStringLiteral("email"), Owner},
                             {QStringLiteral("smtp_host"), smtp.host()},
                             {QStringLiteral("smtp_host_port"), smtp.port()},
                             {QStringLiteral("smtp_security"), QStringLiteral("none")}});
        addCategory(QStringLiteral("Deals"), filter::ActionKillSendHeader, QString::number(receivetest::FieldSubject),
                    receivetest::RuleContains, QStringLiteral("deal"));
        return id;
    }

    // A process run whose mail goes out through the real SMTP client.
    ProcessRun::Outcome processWithSmtp(processtest::RecordingListener &listener)
    {
        desktop::SmtpOutgoingMail outgoing(10000);
        realMail = &outgoing;
        const ProcessRun::Outcome outcome = process(listener);
        realMail = nullptr;
        return outcome;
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

// A row whose message is no longer on the server (deleted by another mail client, say) is
// kept and marked, and nothing is deleted for it.
TEST_F(ProcessDovecotTest, RowWhoseMessageIsGoneStaysMarkedChanged)
{
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    const QByteArray keep = message("a@example.org", "a");
    server->addMessage(Alice, keep);
    server->addMessage(Alice, message("b@spammy.example", "b"));
    const qint64 alice = addDovecotAccount(QStringLiteral("Alice"), Alice);
    receiveIntoTheBoxes();
    addDelBoxRow(alice, 7, filter::ActionKill);

    processtest::RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #7").arg(alice)});
    EXPECT_TRUE(listener.reports.contains("= Deleting message #7 from account \"Alice\" changed on the server"))
        << listener.reports.join('\n').toStdString();
    EXPECT_EQ(server->messages(Alice), QList<QByteArray>{keep});
}

// Another mail client deleted messages 1 and 3 of six between the receive run and the process
// run, which renumbers the rest: the DelBox's 2, 4 and 6 are found by their unique ids and
// exactly they go; 5, which the user kept, stays.
TEST_F(ProcessDovecotTest, ADeletionByAnotherClientBetweenTheRunsDeletesExactlyTheDelBoxMessages)
{
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    QList<QByteArray> messages;
    for (int i = 1; i <= 6; ++i) {
        const QByteArray from = (i % 2 == 0 ? "n" + QByteArray::number(i) + "@spammy.example"
                                            : "friend" + QByteArray::number(i) + "@example.org");
        messages.append(message(from, "message " + QByteArray::number(i)));
        server->addMessage(Alice, messages.last());
    }
    const qint64 alice = addDovecotAccount(QStringLiteral("Alice"), Alice);
    receiveIntoTheBoxes();
    ASSERT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #2").arg(alice), QStringLiteral("%1 #4").arg(alice),
                                         QStringLiteral("%1 #6").arg(alice)}));

    const auto other = receivetest::otherClient(server->host(), server->pop3Port(), Alice, Password);
    ASSERT_TRUE(other->Login()) << other->ResultString().toStdString();
    ASSERT_TRUE(other->Dele(1));
    ASSERT_TRUE(other->Dele(3));
    other->Logout();
    ASSERT_TRUE(other->QuitAccepted());

    processtest::RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_TRUE(listener.details.isEmpty()) << listener.details.values().join('\n').toStdString();
    EXPECT_TRUE(dm->cdsDelBox.isEmpty());
    EXPECT_EQ(server->messages(Alice), QList<QByteArray>{messages[4]});
}

// The header copy of an action-4 row goes to the account's own address, also when the login
// is a whole address; it is made from the raw header, so a subject whose encoded word
// decodes to a line end and a Bcc field stays one subject. Delivered back into the mailbox,
// the copy is skipped by the next receive run, while a forged one is classified.
TEST_F(ProcessDovecotTest, HeaderCopyGoesToTheAccountsAddressAndOnlyTheGenuineCopyIsSkipped)
{
    SmtpServer smtp(SmtpServer::Options{});
    const QByteArray injected = "Subject: =?utf-8?Q?deal=0D=0ABcc:_victim@example.net?=";
    server->addMessage(Carol, "From: shop@example.com\r\nTo: carol@example.org\r\n" + injected
                                  + "\r\nMessage-ID: <deal@example.com>\r\n\r\nBuy now\r\n");
    const qint64 carol = addCarolWithSmtp(smtp);
    receiveIntoTheBoxes();
    ASSERT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #1").arg(carol)});

    processtest::RecordingListener listener;
    EXPECT_EQ(processWithSmtp(listener), ProcessRun::Outcome::Completed);
    EXPECT_TRUE(listener.details.isEmpty()) << listener.details.values().join('\n').toStdString();
    EXPECT_EQ(server->messageCount(Carol), 0);
    const QList<SmtpServer::Message> sent = smtp.messages();
    ASSERT_EQ(sent.size(), 1) << smtp.log().toStdString();
    EXPECT_EQ(sent[0].recipients, QStringList{Owner});
    EXPECT_EQ(sent[0].sender, "shop@example.com");
    const QByteArray copy = sent[0].content;
    EXPECT_TRUE(copy.contains("\r\nSubject: Filtered: =?utf-8?Q?deal=0D=0ABcc:_victim@example.net?=\r\n")) << copy.toStdString();
    EXPECT_FALSE(copy.contains("\r\nBcc:")) << copy.toStdString();
    EXPECT_TRUE(copy.contains("\r\nX-Sorvex: Filtered\r\nX-Sorvex-Digest: ")) << copy.toStdString();

    // The copy arrives in the mailbox, and a sender writes a copy of its own with a digest
    // made up: only the genuine one makes no row.
    server->addMessage(Carol, copy);
    QByteArray forged = copy;
    forged.replace("<deal@example.com>", "<forged@example.com>");
    server->addMessage(Carol, forged);
    receiveIntoTheBoxes();
    ASSERT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #2").arg(carol)});
    EXPECT_EQ(dm->cdsDelBox.text(0, "messageid"), "<forged@example.com>");
    EXPECT_TRUE(dm->cdsInBox.isEmpty());
}

// A copy the SMTP server refuses keeps its row, and the message stays on the server.
TEST_F(ProcessDovecotTest, RowWhoseHeaderCopyIsRefusedStaysAndItsMessageToo)
{
    SmtpServer smtp(SmtpServer::Options{{Owner}});
    const QByteArray deal = message("shop@example.com", "a deal");
    server->addMessage(Carol, deal);
    const qint64 carol = addCarolWithSmtp(smtp);
    receiveIntoTheBoxes();
    ASSERT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #1").arg(carol)});

    processtest::RecordingListener listener;
    EXPECT_EQ(processWithSmtp(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #1").arg(carol)});
    EXPECT_TRUE(listener.details.value("Deleting message #1 from account \"Carol\"").contains("550"))
        << listener.details.values().join('\n').toStdString();
    EXPECT_EQ(server->messages(Carol), QList<QByteArray>{deal});
    EXPECT_TRUE(smtp.messages().isEmpty());
}

} // namespace
