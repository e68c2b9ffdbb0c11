#include "filter/FilterTables.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/ScopedProcess.h"

#include "apps/sorvex/SorvexFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using sorvextest::Result;
using testsupport::DovecotServer;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Password = QStringLiteral("open sesame");

// The built sorvex against a Dovecot with Alice's mailbox.
class SorvexRunTest : public sorvextest::SorvexProgramTest {
protected:
    // Identity "ann" with a password, and her account at Alice's mailbox.
    void setUpIdentity()
    {
        const Result identity = run({"identity", "add", "ann"}, "ann's secret\n");
        ASSERT_EQ(identity.exitCode, 0) << identity;
        const Result account = run({"account", "add", "--identity", "ann", "--description", "Mail at home", "--host",
                                       server.host(), "--port", QString::number(server.pop3Port()), "--login", Alice,
                                       "--email", "alice@example.org"},
                                      Password.toUtf8() + "\n");
        ASSERT_EQ(account.exitCode, 0) << account;
    }

    DovecotServer server{DovecotServer::Options{{{Alice, Password}}}};
};

TEST_F(SorvexRunTest, PrintsTheLogAndEveryRow)
{
    setUpIdentity();
    filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
    tables.open();
    tables.edit(tables.blackList, [](table::Table &t) { t.append({{QStringLiteral("name"), "spammy.example"}}); });
    server.addMessage(Alice, "From: Bob <bob@example.org>\r\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n\r\nHi\r\n");
    server.addMessage(Alice, "From: deals@SPAMMY.example\r\nSubject: Win\tnow\r\n\r\nBuy\r\n");

    const Result result = run({"run", "--identity", "ann"}, "ann's secret\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    const QList<QByteArray> stored = server.messages(Alice);
    const QStringList expected{
        "Receiving \"ann\" identity mail\t",
        "\t",
        "Login alice@127.0.0.1\tOk",
        "Status Information\tOk",
        "Message Size Listing\tOk",
        QStringLiteral("Retrieving message #1 (%1b size)\tOk").arg(stored[0].size()),
        QStringLiteral("Retrieving message #2 (%1b size)\tOk").arg(stored[1].size()),
        "Logout\t",
        "\t",
        "Done\t",
        QStringLiteral(u"InBox\tMail at home\t1\tBob <bob@example.org>\tGrüße\t-1\t"),
        "DelBox\tMail at home\t2\tdeals@SPAMMY.example\tWin now\t1\tContains in BlackList",
    };
    EXPECT_EQ(result.out.split('\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(server.messageCount(Alice), 2);
}

TEST_F(SorvexRunTest, ProcessDeletesTheDelBoxMessagesOnTheServer)
{
    setUpIdentity();
    filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
    tables.open();
    tables.edit(tables.blackList, [](table::Table &t) { t.append({{QStringLiteral("name"), "spammy.example"}}); });
    // "offer" in the subject: kill and send the header, which cannot be sent yet.
    tables.edit(tables.category, [](table::Table &t) {
        t.append({{QStringLiteral("NameCategory"), "Ads"}, {QStringLiteral("idAction"), filter::ActionKillSendHeader}});
    });
    tables.edit(tables.expr, [&](table::Table &t) {
        t.append({{QStringLiteral("idFilter"), tables.category.id(tables.category.rowCount() - 1)},
                  {QStringLiteral("idRule"), 1},
                  {QStringLiteral("Fields"), "3"},
                  {QStringLiteral("Content"), "offer"},
                  {QStringLiteral("CaseMatch"), false}});
    });
    const QByteArray fromBob = "From: Bob <bob@example.org>\r\nSubject: lunch\r\n\r\nHi\r\n";
    server.addMessage(Alice, "From: deals@SPAMMY.example\r\nSubject: Win\r\n\r\nBuy\r\n");
    server.addMessage(Alice, fromBob);
    server.addMessage(Alice, "From: shop@example.com\r\nSubject: special offer\r\n\r\nBuy\r\n");

    const Result result = run({"run", "--identity", "ann", "--process"}, "ann's secret\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    const QStringList process{
        "Sending header of the message\tError\t1 of 1 header copies not sent: sending mail is not available yet",
        "Login alice@127.0.0.1\tOk",
        "Retrieving account statistics\tOk",
        "Deleting message #1 from account \"Mail at home\"\tOk",
        "Retrieving account statistics\tOk",
        "Deleting message #3 from account \"Mail at home\"\tOk",
        "Logout\t",
    };
    ASSERT_GE(lines.size(), process.size());
    EXPECT_EQ(lines.mid(lines.size() - process.size()), process) << result;
    EXPECT_TRUE(lines.contains("DelBox\tMail at home\t1\tdeals@SPAMMY.example\tWin\t1\tContains in BlackList"));
    EXPECT_EQ(server.messages(Alice), QList<QByteArray>{fromBob});
}

TEST_F(SorvexRunTest, WrongPasswordIsRefusedBeforeAnyServerIsAsked)
{
    setUpIdentity();
    const Result result = run({"run", "--identity", "ann"}, "guess\n");
    EXPECT_EQ(result.exitCode, 2) << result;
    EXPECT_EQ(result.err, "sorvex: wrong password for identity ann\n");
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_FALSE(server.log().contains("user=<alice>")) << server.log().toStdString();
}

TEST_F(SorvexRunTest, RunningMailClientStopsTheRun)
{
    setUpIdentity();
    const QString applications = xdgDataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/fakemail.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=sleep %u\nCategories=Network;Email;\n");
    entry.close();
    testsupport::ScopedProcess client;
    client.start(QStringLiteral("sleep"), {QStringLiteral("60")});

    const Result result = run({"run", "--identity", "ann"}, "ann's secret\n");
    EXPECT_EQ(result.exitCode, 1) << result;
    EXPECT_EQ(result.err, "sorvex: Please close Fake Mail email client before using this program\n");
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_FALSE(server.log().contains("user=<alice>")) << server.log().toStdString();
}

} // namespace
