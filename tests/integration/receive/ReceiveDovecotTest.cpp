/*
 * Integration tests of the receive run against a real Dovecot POP3 server with three users.
 * ReceiveDovecotTest builds the server after the fixture's SetUp and adds accounts on its POP3
 * port. Each test fills mailboxes, adds categories or friend and black-list names, and runs
 * receive with a RecordingListener. It then checks the listener's rows, entries, reports and
 * details, along with the boxes, hit counts and server mailboxes. The cases cover sorting varied
 * messages, pipelined against one-at-a-time header retrieval, categories added by another writer
 * mid-run, failing accounts, and a stop requested in the middle account.
 */
#include "desktop/mail/ReceiveTestSupport.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimeZone>

using desktop::ReceiveRun;
using receivetest::RecordingListener;
using testsupport::DovecotServer;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");
const QString Carol = QStringLiteral("carol");
// Every user shares this password, and addDovecotAccount uses it by default.
const QString Password = QStringLiteral("open sesame");

// A friend whose subject a category would catch.
const QByteArray FromFriend = "From: Pal <PAL@friends.example>\r\nTo: alice@example.org\r\n"
                              "Subject: =?ISO-8859-1?Q?Gr=FC=DFe_und_ein_offer?=\r\n"
                              "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nHallo\r\n";
// A black-listed sender (in other letter case) with an attachment and a Cyrillic subject.
const QByteArray FromBlackList =
    "From: =?KOI8-R?B?8NLJ18XU?= <deals@mail.SPAMMY.example>\r\nTo: alice@example.org\r\n"
    "Subject: =?KOI8-R?B?8NLJ18XUIM3J0g==?=\r\nContent-Type: Multipart/Mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b1\r\nContent-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b1--\r\n";
// Caught by the category "Ads": "offer" as a word of the decoded subject.
const QByteArray Advert = "From: shop@example.com\r\nTo: alice@example.org, bob@example.org\r\n"
                          "Subject: =?UTF-8?B?U3BlY2lhbCBvZmZlciDigJMgaGV1dGUh?=\r\n"
                          "Date: Mon, 3 Feb 2025 08:00:00 +0100\r\nOrganization: Shop & Co\r\n"
                          "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n\r\nx\r\n--a--\r\n";
// The marker of a process run's header copy without its digest: anyone can write it, so the
// message is classified like any other.
const QByteArray HeaderCopy = "From: alice@example.org\r\nTo: alice@example.org\r\nX-Sorvex: Filtered\r\n"
                              "Subject: removed: special offer\r\n\r\nFrom: shop@example.com\r\n";
// Neither a friend nor black-listed, and caught by no category, so it lands in the InBox.
const QByteArray Plain = "From: Carol <carol@example.net>\r\nTo: alice@example.org\r\nSubject: minutes\r\n\r\nText\r\n";

// A distinct plain message for each i; its subject "message i" lets tests tell the rows apart, as
// the stop test does.
QByteArray numbered(int i)
{
    return "From: sender" + QByteArray::number(i) + "@example.net\r\nSubject: message " + QByteArray::number(i)
           + "\r\n\r\nBody " + QByteArray::number(i) + "\r\n";
}

class ReceiveDovecotTest : public receivetest::ReceiveFixture {
protected:
    void SetUp() override
    {
        receivetest::ReceiveFixture::SetUp();
        // Three users, so the stop test has a first, a middle and a last account.
        server = std::make_unique<DovecotServer>(DovecotServer::Options{{{Alice, Password}, {Bob, Password}, {Carol, Password}}});
    }

    // The password parameter allows a wrong one, as in FailedAccountsShowErrorAndTheRunGoesOn.
    qint64 addDovecotAccount(const QString &description, const QString &user, const QString &password = Password)
    {
        return addAccount(description, server->host(), server->pop3Port(), user, password);
    }

    std::unique_ptr<DovecotServer> server;
};

TEST_F(ReceiveDovecotTest, SortsVariedMessagesIntoTheBoxes)
{
    const qint64 ads = addCategory(QStringLiteral("Ads"), filter::ActionKillSendHeader,
                                   QString::number(receivetest::FieldSubject), receivetest::RuleContainsWord,
                                   QStringLiteral("offer"));
    // The friend is stored in lower case while its From is upper case, and the black-list domain
    // must match the sender's subdomain written in other case.
    addName(dm->cdsFriends, QStringLiteral("pal@friends.example"));
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    for (const QByteArray &message : {FromFriend, FromBlackList, Advert, HeaderCopy, Plain})
        server->addMessage(Alice, message);
    const qint64 account = addDovecotAccount(QStringLiteral("Alice at home"), Alice);

    RecordingListener listener;
    desktop::ReceiveDataAdapter data(*dm);
    listener.data = &data;
    // The data adapter makes the run write into cdsInBox and cdsDelBox, besides the rows the
    // listener records.
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);

    // Each row line gives the box, message number, size in bytes, decoded From and subject, and
    // action; DelBox rows also give the reason. InBox rows show action -1.
    const QStringList rows{
        QStringLiteral(u"InBox #1 %1b from Pal <PAL@friends.example> | Grüße und ein offer | action -1").arg(FromFriend.size()),
        QStringLiteral(u"DelBox #2 %1b from Привет <deals@mail.SPAMMY.example> | Привет мир | action 1 | Contains in BlackList")
            .arg(FromBlackList.size()),
        QStringLiteral(u"DelBox #3 %1b from shop@example.com | Special offer – heute! | action 4 | \"Subject\" contains word \"offer\"")
            .arg(Advert.size()),
        QStringLiteral("InBox #4 %1b from alice@example.org | removed: special offer | action -1").arg(HeaderCopy.size()),
        QStringLiteral("InBox #5 %1b from Carol <carol@example.net> | minutes | action -1").arg(Plain.size()),
    };
    QStringList shown;
    for (const desktop::ReceivedRow &row : listener.rows)
        shown.append(receivetest::rowLine(row));
    EXPECT_EQ(shown, rows);

    // Entries in order: the identity line, an empty line, the login and the two listing entries,
    // one retrieval per message, then logout and Done.
    QStringList entries{"Receiving \"ann\" identity mail", "", "Login alice@127.0.0.1", "Status Information",
                        "Message Size Listing"};
    for (int i = 1; i <= 5; ++i)
        entries.append(QStringLiteral("Retrieving message #%1 (%2b size)")
                           .arg(i)
                           .arg(server->messages(Alice).at(i - 1).size()));
    entries << "Logout" << "" << "Done";
    EXPECT_EQ(listener.entries, entries);
    // One progress step per message: five.
    EXPECT_EQ(listener.reports.count("progress step"), 5);
    EXPECT_TRUE(listener.details.isEmpty()) << listener.details.first().toStdString();
    // The status report gives the message count and the sum of the five messages' sizes.
    EXPECT_TRUE(listener.reports.contains("messages 5, " + QString::number(FromFriend.size() + FromBlackList.size()
                                                                            + Advert.size() + HeaderCopy.size()
                                                                            + Plain.size())
                                          + " bytes"));

    // The boxes as the views will show them.
    ASSERT_EQ(dm->cdsInBox.rowCount(), 3);
    ASSERT_EQ(dm->cdsDelBox.rowCount(), 2);
    // DelBox rows keep receive order: row 0 is the black-listed message with its base64
    // attachment, and row 1 is the advert.
    EXPECT_TRUE(dm->cdsDelBox.boolean(0, "attachment"));
    EXPECT_EQ(dm->cdsDelBox.integer(1, "idaccount"), account);
    EXPECT_EQ(dm->cdsDelBox.text(1, "to"), "alice@example.org");
    EXPECT_EQ(dm->cdsDelBox.text(1, "organization"), "Shop & Co");
    // Stored in UTC: 08:00 at +0100 becomes 07:00.
    EXPECT_EQ(dm->cdsDelBox.value(1, "date").toDateTime(),
              QDateTime(QDate(2025, 2, 3), QTime(7, 0), QTimeZone::utc()));
    EXPECT_FALSE(dm->cdsDelBox.boolean(1, "attachment"));
    // The stored header holds the decoded subject, not the encoded word.
    EXPECT_TRUE(dm->cdsDelBox.text(1, "header").contains(u"Subject: Special offer – heute!\r\n"));
    // Only the advert asked the categories and was caught.
    const filter::FilterTables &tables = dm->filterTables();
    EXPECT_EQ(tables.category.integer(tables.category.rowOfId(ads), "Hits"), 1);
    // Nothing was deleted on the server.
    EXPECT_EQ(server->messageCount(Alice), 5);
}

// Dovecot offers PIPELINING: the run that sends its TOP commands ahead reports exactly what
// the run asking for one header after another reports, step for step, for the same mailbox.
TEST_F(ReceiveDovecotTest, PipelinedRunReportsWhatTheRunOneAtATimeReports)
{
    addCategory(QStringLiteral("Ads"), filter::ActionKillSendHeader, QString::number(receivetest::FieldSubject),
                receivetest::RuleContainsWord, QStringLiteral("offer"));
    addName(dm->cdsFriends, QStringLiteral("pal@friends.example"));
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    for (const QByteArray &message : {FromFriend, FromBlackList, Advert, HeaderCopy, Plain})
        server->addMessage(Alice, message);
    // Enough messages that the pipelined run sends many TOP commands ahead; every seventh one is
    // the advert, so both runs hit the category.
    constexpr int NumberedMessages = 300;
    for (int i = 1; i <= NumberedMessages; ++i)
        server->addMessage(Alice, i % 7 == 0 ? Advert : numbered(i));
    addDovecotAccount(QStringLiteral("Alice"), Alice);
    // An account with an empty mailbox covers a session with nothing to retrieve.
    addDovecotAccount(QStringLiteral("Bob, empty"), Bob);

    QList<QStringList> seen;
    // The same setup is run twice with only pipelining changed, and each run's whole report list
    // is kept.
    for (const bool pipelined : {false, true}) {
        pipelining = pipelined;
        RecordingListener listener;
        desktop::ReceiveDataAdapter data(*dm);
        listener.data = &data;
        EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
        // 5 + 300 steps: one for each of Alice's messages, and none for Bob's empty mailbox.
        EXPECT_EQ(listener.reports.count(QStringLiteral("progress step")), 5 + NumberedMessages);
        EXPECT_TRUE(listener.details.isEmpty()) << listener.details.first().toStdString();
        seen.append(listener.reports);
    }
    // The report lists must be equal entry for entry, in order.
    EXPECT_EQ(seen.at(1), seen.at(0));
}

// While a run counts its hits, another writer (sorvex-filter, the proxy, a second window)
// adds categories to the same files under their lock. Every category added survives the
// run, and the run's hits are counted in the files and in the module's tables.
TEST_F(ReceiveDovecotTest, CategoriesAddedDuringARunSurviveItAndItsHitsCount)
{
    const qint64 ads = addCategory(QStringLiteral("Ads"), filter::ActionKill, QString::number(receivetest::FieldSubject),
                                   receivetest::RuleContainsWord, QStringLiteral("offer"));
    constexpr int Messages = 60;
    int adverts = 0;
    // Every fifth of the 60 messages is the advert, so adverts ends at 12.
    for (int i = 1; i <= Messages; ++i) {
        const bool advert = i % 5 == 0;
        adverts += advert ? 1 : 0;
        server->addMessage(Alice, advert ? Advert : numbered(i));
    }
    addDovecotAccount(QStringLiteral("Alice"), Alice);

    // A second FilterTables on the same data directory, writing immediately, plays the other
    // writer.
    filter::FilterTables other(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
    other.open();
    constexpr int AddedDuringTheRun = 35;
    QStringList added;
    RecordingListener listener;
    desktop::ReceiveDataAdapter data(*dm);
    listener.data = &data;
    // At each progress step, until 35 categories exist, the other writer appends a category, so
    // the edits interleave with the run's handling of messages.
    listener.onReport = [&](const QString &report) {
        if (report != QLatin1String("progress step") || added.size() == AddedDuringTheRun)
            return;
        const QString name = QStringLiteral("Added during the run %1").arg(added.size() + 1);
        other.edit(other.category, [&name](table::Table &rows) {
            rows.append({{QStringLiteral("NameCategory"), name}, {QStringLiteral("idAction"), filter::ActionKill}});
        });
        added.append(name);
    };
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    // Reaching 35 needs at least 35 progress steps; the run has 60.
    ASSERT_EQ(added.size(), AddedDuringTheRun);
    EXPECT_EQ(listener.reports.count(QStringLiteral("hit category %1 expression 1").arg(ads)), adverts);

    // A fresh reader shows what the files hold after the run.
    filter::FilterTables reread(dataDir(), filter::Program::Desktop, filter::WriteMode::AtExit);
    reread.open();
    // Both the files and the run's in-memory tables must list Ads and then the added names in
    // order, and carry adverts hits on the category and on its expression.
    for (const filter::FilterTables *tables : {&reread, &dm->filterTables()}) {
        QStringList names;
        for (int row = 0; row < tables->category.rowCount(); ++row)
            names.append(tables->category.text(row, "NameCategory"));
        EXPECT_EQ(names, QStringList{"Ads"} + added);
        EXPECT_EQ(tables->category.integer(tables->category.rowOfId(ads), "Hits"), adverts);
        EXPECT_EQ(tables->expr.integer(0, "Hits"), adverts);
    }
}

TEST_F(ReceiveDovecotTest, FailedAccountsShowErrorAndTheRunGoesOn)
{
    server->addMessage(Bob, Plain);
    // Listening and then closing at once leaves a local port with nothing behind it, used for the
    // unreachable account.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    addDovecotAccount(QStringLiteral("Wrong password"), Alice, QStringLiteral("not it"));
    addAccount(QStringLiteral("Unreachable"), server->host(), closedPort, Alice, Password);
    addDovecotAccount(QStringLiteral("Bob"), Bob);

    RecordingListener listener;
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);
    // A wrong password and a refused connection both end their login in Error, and the run still
    // goes on to Bob.
    const QStringList expected{
        "account Wrong password", "+ Login alice@127.0.0.1", "= Login alice@127.0.0.1 Error",
        "account Unreachable",    "+ Login alice@127.0.0.1", "= Login alice@127.0.0.1 Error",
        "account Bob",            "+ Login bob@127.0.0.1",   "= Login bob@127.0.0.1 Ok",
    };
    // The reports from the "account Wrong password" line on, cut to the expected length.
    EXPECT_EQ(listener.from("account Wrong password").mid(0, expected.size()), expected);
    // Only Bob's single message yields a row.
    EXPECT_EQ(listener.rows.size(), 1);
    EXPECT_EQ(listener.entries.mid(listener.entries.size() - 3), (QStringList{"Logout", "", "Done"}));
    EXPECT_EQ(listener.reports.last(), "ended");
}

TEST_F(ReceiveDovecotTest, StopDuringTheSecondOfThreeAccountsLeavesTheThirdUntouched)
{
    for (int i = 1; i <= 2; ++i)
        server->addMessage(Alice, numbered(i));
    for (int i = 3; i <= 5; ++i)
        server->addMessage(Bob, numbered(i));
    for (int i = 6; i <= 7; ++i)
        server->addMessage(Carol, numbered(i));
    addDovecotAccount(QStringLiteral("Alice"), Alice);
    addDovecotAccount(QStringLiteral("Bob"), Bob);
    addDovecotAccount(QStringLiteral("Carol"), Carol);

    RecordingListener listener;
    bool inBob = false;
    // Requests a stop at the first progress step after Bob's account starts, that is, during his
    // first message.
    listener.onReport = [&](const QString &report) {
        inBob = inBob || report == "account Bob";
        if (inBob && report == "progress step")
            run->requestStop();
    };
    EXPECT_EQ(receive(listener), ReceiveRun::Outcome::Completed);

    QStringList subjects;
    for (const desktop::ReceivedRow &row : listener.rows)
        subjects.append(row.subject);
    // Alice's two messages and Bob's first are received; the stop takes effect after the message
    // in progress.
    EXPECT_EQ(subjects, (QStringList{"message 1", "message 2", "message 3"}));
    EXPECT_FALSE(listener.reports.contains("account Carol"));
    EXPECT_EQ(listener.entries.mid(listener.entries.size() - 3), (QStringList{"Logout", "", "Done"}));
    EXPECT_EQ(listener.reports.last(), "ended");
    // Bob was logged out properly, Carol never logged in; nothing is deleted anywhere.
    QDeadlineTimer deadline(5000);
    // The server's log may lag behind the run, so the check polls every 20 ms for up to 5 seconds
    // before asserting.
    while (!server->log().contains("user=<bob>") && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(server->log().contains("user=<bob>")) << server->log().toStdString();
    EXPECT_FALSE(server->log().contains("user=<carol>")) << server->log().toStdString();
    // Receiving deletes nothing: each count equals what was added.
    EXPECT_EQ(server->messageCount(Alice), 2);
    EXPECT_EQ(server->messageCount(Bob), 3);
    EXPECT_EQ(server->messageCount(Carol), 2);
}

} // namespace
