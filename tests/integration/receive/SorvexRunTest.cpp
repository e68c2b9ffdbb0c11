/*
 * Drives the built sorvex command-line program end to end against a Dovecot POP3 server that holds
 * Alice's mailbox, and, for the process runs, against an SMTP server that records what it
 * receives. Each test first stores the identity "ann" and one account through the program itself
 * (setUpIdentity). It then writes filter rows into the data directory and messages onto the
 * server, and runs "run" or "account test" with ann's password on standard input. Finally it
 * checks the printed tab-separated lines, the exit code, standard error and what is left on the
 * servers.
 */
#include "filter/FilterTables.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/ScopedProcess.h"
#include "integration/support/ServerSupport.h"
#include "integration/support/SmtpServer.h"

#include "apps/sorvex/SorvexFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using sorvextest::Result;
using testsupport::DovecotServer;

namespace {

const QString Alice = QStringLiteral("alice");
// Alice's mailbox password on the Dovecot server, typed as the account's POP3 password in
// setUpIdentity; ann's own identity password is the separate "ann's secret".
const QString Password = QStringLiteral("open sesame");

// The built sorvex against a Dovecot with Alice's mailbox.
class SorvexRunTest : public sorvextest::SorvexProgramTest {
protected:
    // Identity "ann" with a password, and her account at Alice's mailbox.
    void setUpIdentity(const QStringList &accountOptions = {})
    {
        // Each later command for ann sends this same line on standard input; any other line is
        // refused before a server is asked (see WrongPasswordIsRefusedBeforeAnyServerIsAsked).
        const Result identity = run({"identity", "add", "ann"}, "ann's secret\n");
        ASSERT_EQ(identity.exitCode, 0) << identity;
        // The description "Mail at home" is the account's name in the printed rows and the key
        // that "account test" looks it up by.
        const QStringList account{"account", "add", "--identity", "ann", "--description", "Mail at home", "--host",
                                  server.host(), "--port", QString::number(server.pop3Port()), "--login", Alice,
                                  "--email", "alice@example.org"};
        // Extra options such as the SMTP host and port go after the fixed ones; the input here is
        // the account's POP3 password, not ann's.
        const Result added = run(account + accountOptions, Password.toUtf8() + "\n");
        ASSERT_EQ(added.exitCode, 0) << added;
    }

    // Built anew for each test with the single user alice, so every test starts from an empty
    // mailbox.
    DovecotServer server{DovecotServer::Options{{{Alice, Password}}}};
};

TEST_F(SorvexRunTest, PrintsTheLogAndEveryRow)
{
    setUpIdentity();
    filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
    tables.open();
    // The domain is stored in lower case, while the second message's From is in upper case and
    // still lands in DelBox, so the blacklist match ignores letter case.
    tables.edit(tables.blackList, [](table::Table &t) { t.append({{QStringLiteral("name"), "spammy.example"}}); });
    // The subject is RFC 2047 Q-encoded; the expected InBox row shows it decoded.
    server.addMessage(Alice, "From: Bob <bob@example.org>\r\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n\r\nHi\r\n");
    // The tab inside the subject comes out as a space in the row, so it cannot split the
    // tab-separated columns.
    server.addMessage(Alice, "From: deals@SPAMMY.example\r\nSubject: Win\tnow\r\n\r\nBuy\r\n");

    // Without --process the run only receives and sorts: nothing is deleted or sent.
    const Result result = run({"run", "--identity", "ann"}, "ann's secret\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    const QList<QByteArray> stored = server.messages(Alice);
    const QStringList expected{
        "Receiving \"ann\" identity mail\t",
        "\t",
        "Login alice@127.0.0.1\tOk",
        "Not encrypted: the server offers no STLS\t", // the account is automatic, Dovecot has no TLS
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
    // SkipEmptyParts drops the empty piece after the final newline.
    EXPECT_EQ(result.out.split('\n', Qt::SkipEmptyParts), expected);
    // Both messages stay on the server, the DelBox one included, because this run did not process.
    EXPECT_EQ(server.messageCount(Alice), 2);
}

// Categories of the process tests: "offer" in the subject is killed and its header mailed to
// the owner, "lottery" killed after a fake delivery failure to the sender.
void addProcessCategories(filter::FilterTables &tables)
{
    // Adds one category row, then its rule row keyed by that category's id; the id is read from
    // the last row, so this relies on append putting the new row at the end.
    const auto category = [&tables](const char *name, int action, const char *word) {
        tables.edit(tables.category, [&](table::Table &t) {
            t.append({{QStringLiteral("NameCategory"), name}, {QStringLiteral("idAction"), action}});
        });
        const qint64 id = tables.category.id(tables.category.rowCount() - 1);
        tables.edit(tables.expr, [&](table::Table &t) {
            t.append({{QStringLiteral("idFilter"), id},
                      {QStringLiteral("idRule"), 1},
                      {QStringLiteral("Fields"), "3"},
                      {QStringLiteral("Content"), word},
                      {QStringLiteral("CaseMatch"), true}}); // true: letter case ignored
        });
    };
    // Message headers whose subject contains "offer" are killed and a header copy is mailed to the
    // account owner.
    category("Ads", filter::ActionKillSendHeader, "offer");
    // "lottery" also matches a subject "Lottery win" because CaseMatch true ignores case.
    category("Lottery", filter::ActionKillAfterError, "lottery");
}

TEST_F(SorvexRunTest, ProcessDeletesTheDelBoxMessagesAndSendsTheirMail)
{
    // Default options; its host and port go into the account through setUpIdentity, so the run's
    // outgoing mail lands here.
    testsupport::SmtpServer smtp(testsupport::SmtpServer::Options{});
    setUpIdentity({"--smtp-host", smtp.host(), "--smtp-port", QString::number(smtp.port())});
    filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
    tables.open();
    tables.edit(tables.blackList, [](table::Table &t) { t.append({{QStringLiteral("name"), "spammy.example"}}); });
    addProcessCategories(tables);
    // Kept as bytes to compare with what remains on the server afterwards.
    const QByteArray fromBob = "From: Bob <bob@example.org>\r\nSubject: lunch\r\n\r\nHi\r\n";
    // Message #1 is blacklisted, #2 is Bob's and is kept, #3 matches Ads, and #4 matches Lottery.
    server.addMessage(Alice, "From: deals@SPAMMY.example\r\nSubject: Win\r\n\r\nBuy\r\n");
    server.addMessage(Alice, fromBob);
    server.addMessage(Alice, "From: Shop <shop@example.com>\r\nSubject: special offer\r\n\r\nBuy\r\n");
    // The Date header feeds the date that the fake failure fills into its template.
    server.addMessage(Alice, "From: Luck <luck@example.net>\r\nSubject: Lottery win\r\n"
                             "Date: Sun, 1 Mar 2026 00:00:00 +0000\r\n\r\nPay\r\n");

    // --process receives first and then acts on the DelBox; only the tail of the output is checked
    // below, since the first test already covers the receive part.
    const Result result = run({"run", "--identity", "ann", "--process"}, "ann's secret\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    const QStringList process{
        "Login alice@127.0.0.1\tOk",
        "Checking the messages on the server\tOk",
        "Retrieving account statistics\tOk",
        "Deleting message #1 from account \"Mail at home\"\tOk",
        "Retrieving account statistics\tOk",
        "Deleting message #3 from account \"Mail at home\"\tOk",
        "Sending header of the message\tDone",
        // The SMTP security is "auto" and aiosmtpd offers no STARTTLS: said for each connection.
        "Not encrypted: the SMTP server offers no STARTTLS\t",
        "Retrieving account statistics\tOk",
        "Deleting message #4 from account \"Mail at home\"\tOk",
        "Sending error message\tDone",
        "Not encrypted: the SMTP server offers no STARTTLS\t",
        "Logout\t",
    };
    // Guarantees the tail slice below is as long as the expected list, so a short output fails
    // here instead of comparing a shorter slice.
    ASSERT_GE(lines.size(), process.size());
    EXPECT_EQ(lines.mid(lines.size() - process.size()), process) << result;
    // Only Bob's message survives, so messages #1, #3 and #4 were all deleted.
    EXPECT_EQ(server.messages(Alice), QList<QByteArray>{fromBob});

    const QList<testsupport::SmtpServer::Message> sent = smtp.messages();
    // One header copy for #3 and one fake failure for #4; the SMTP server's log is printed on a
    // mismatch.
    ASSERT_EQ(sent.size(), 2) << smtp.log().toStdString();
    // The header copy goes to the account's own address, marked so that the next receive run
    // passes it by.
    EXPECT_EQ(sent[0].recipients, QStringList{"alice@example.org"});
    // This marker makes the next receive run skip the copy, as checked at the end of this test.
    EXPECT_TRUE(sent[0].content.contains("X-Sorvex: Filtered\r\n")) << sent[0].content.toStdString();
    EXPECT_TRUE(sent[0].content.contains("Subject: Filtered: special offer\r\n")) << sent[0].content.toStdString();
    // The fake delivery failure goes to the sender, from the mail system of the account's host,
    // with the template filled: the date alone at midnight, the message last.
    EXPECT_EQ(sent[1].sender, QStringLiteral("MAILER-DAEMON@127.0.0.1"));
    EXPECT_EQ(sent[1].recipients, QStringList{"luck@example.net"});
    const QString failure = QString::fromUtf8(sent[1].content);
    EXPECT_TRUE(failure.contains(QStringLiteral("luck@example.net"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("alice@127.0.0.1"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("Subject: Lottery win"))) << failure.toStdString();
    // No "%MSG" placeholder, in any letter case, is left in the failure text unfilled.
    EXPECT_FALSE(failure.contains(QStringLiteral("%MSG"), Qt::CaseInsensitive)) << failure.toStdString();
    // The process run leaves an error.txt in the data directory.
    EXPECT_TRUE(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("error.txt"))));

    // The copy, delivered back into the mailbox, makes no row at the next receive run.
    server.addMessage(Alice, sent[0].content);
    const Result again = run({"run", "--identity", "ann"}, "ann's secret\n");
    ASSERT_EQ(again.exitCode, 0) << again;
    // Keeps only the box rows and drops the log lines.
    const QStringList rows = again.out.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^(InBox|DelBox)\t"));
    // The copy makes no row, and Bob's message is now number 1 because the messages before it were
    // deleted.
    EXPECT_EQ(rows, QStringList{"InBox\tMail at home\t1\tBob <bob@example.org>\tlunch\t-1\t"}) << again;
}

TEST_F(SorvexRunTest, UnreachableSmtpServerLeavesTheCopiesUnsentAndTheirMessagesKept)
{
    // Nothing listens on that free port, so every SMTP connection fails.
    setUpIdentity({"--smtp-host", "127.0.0.1", "--smtp-port", QString::number(testsupport::freeLoopbackPort())});
    filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
    tables.open();
    // No blacklist here, so only the Ads rule applies to the single message.
    addProcessCategories(tables);
    server.addMessage(Alice, "From: shop@example.com\r\nSubject: special offer\r\n\r\nBuy\r\n");

    const Result result = run({"run", "--identity", "ann", "--process"}, "ann's secret\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    const QStringList copyLine = lines.filter(QStringLiteral("Sending header of the message"));
    // The single message matches Ads, so exactly one copy attempt is made.
    ASSERT_EQ(copyLine.size(), 1) << result;
    EXPECT_TRUE(copyLine[0].startsWith(QStringLiteral("Sending header of the message\tError\tcannot connect to 127.0.0.1:")))
        << copyLine[0].toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Deleting message #1")),
              QStringList{"Deleting message #1 from account \"Mail at home\"\tError\tthe header copy was not sent: "
                          + copyLine[0].section(u'\t', 2)})
        << result;
    // The message stays on the server because its header copy was not sent.
    EXPECT_EQ(server.messageCount(Alice), 1);
}

TEST_F(SorvexRunTest, AccountTestAsksBothServersAndChangesNothing)
{
    testsupport::SmtpServer smtp(testsupport::SmtpServer::Options{});
    setUpIdentity({"--smtp-host", smtp.host(), "--smtp-port", QString::number(smtp.port())});
    server.addMessage(Alice, "From: Bob <bob@example.org>\r\nSubject: lunch\r\n\r\nHi\r\n");

    const QStringList test{"account", "test", "--identity", "ann", "--description", "Mail at home"};
    // ann logs in first: her account's stored password serves only her
    const Result refused = run(test, "not ann's\n");
    // A wrong identity password ends with exit 1 and prints nothing, so the stored account
    // password is never read.
    EXPECT_EQ(refused.exitCode, 1) << refused;
    EXPECT_EQ(refused.err, "sorvex: wrong password for identity ann\n");
    EXPECT_TRUE(refused.out.isEmpty()) << refused;
    const Result answered = run(test, "ann's secret\n");
    EXPECT_EQ(answered.exitCode, 0) << answered;
    // Both servers answer in one run; the SMTP line adds the security note in brackets.
    EXPECT_EQ(answered.out,
              "TEST POP3 SERVER OK\nTEST SMTP SERVER OK (Not encrypted: the SMTP server offers no STARTTLS)\n")
        << answered;
    // The test neither deletes mail nor sends any.
    EXPECT_EQ(server.messageCount(Alice), 1);
    EXPECT_TRUE(smtp.messages().isEmpty());

    // With SMTP down, POP3 still reports OK, but the command fails as a whole.
    smtp.stop();
    const Result failed = run(test, "ann's secret\n");
    EXPECT_EQ(failed.exitCode, 1) << failed;
    const QStringList lines = failed.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << failed;
    EXPECT_EQ(lines[0], "TEST POP3 SERVER OK");
    EXPECT_TRUE(lines[1].startsWith("TEST SMTP SERVER ERR\tcannot connect to 127.0.0.1:")) << failed;
    EXPECT_EQ(failed.err, "sorvex: the account test failed\n");

    // The account is looked up by its description within the identity; an unknown one is an error
    // before any server is asked.
    const Result unknown = run({"account", "test", "--identity", "ann", "--description", "Work"}, "ann's secret\n");
    EXPECT_EQ(unknown.exitCode, 1) << unknown;
    EXPECT_EQ(unknown.err, "sorvex: the identity has no account \"Work\"\n");
}

// An account that cannot be read fails the command after the others were read and printed.
TEST_F(SorvexRunTest, AccountsThatFailEndTheRunWithExitOneAndTheirNames)
{
    setUpIdentity();
    const auto addAccount = [this](const char *description, quint16 port, const char *password) {
        // another login: the identity has one account of Alice's login at this server
        const Result added = run({"account", "add", "--identity", "ann", "--description", description, "--host",
                                  server.host(), "--port", QString::number(port), "--login", "bob", "--email",
                                  "bob@example.org"},
                                 QByteArray(password) + "\n");
        ASSERT_EQ(added.exitCode, 0) << added;
    };
    // Right port and wrong password: the login is refused.
    addAccount("WrongPw", server.pop3Port(), "not alice's");
    // A free port with nothing listening: the connection fails.
    addAccount("Down", testsupport::freeLoopbackPort(), "open sesame");
    server.addMessage(Alice, "From: Bob <bob@example.org>\r\nSubject: lunch\r\n\r\nHi\r\n");

    const Result result = run({"run", "--identity", "ann"}, "ann's secret\n");
    EXPECT_EQ(result.exitCode, 1) << result;
    // The count includes the working account, and the failed ones are named in the order they were
    // added.
    EXPECT_EQ(result.err, "sorvex: 2 of 3 accounts failed: WrongPw, Down\n");
    // The working account was still read and printed despite the two failures.
    EXPECT_TRUE(result.out.contains("InBox\tMail at home\t1\tBob <bob@example.org>\tlunch")) << result;
    EXPECT_TRUE(result.out.contains("Done\t")) << result;
}

TEST_F(SorvexRunTest, WrongPasswordIsRefusedBeforeAnyServerIsAsked)
{
    setUpIdentity();
    const Result result = run({"run", "--identity", "ann"}, "guess\n");
    EXPECT_EQ(result.exitCode, 1) << result;
    EXPECT_EQ(result.err, "sorvex: wrong password for identity ann\n");
    EXPECT_TRUE(result.out.isEmpty());
    // Dovecot logged no login for alice, so the password was checked before any connection.
    EXPECT_FALSE(server.log().contains("user=<alice>")) << server.log().toStdString();
}

TEST_F(SorvexRunTest, RunningMailClientStopsTheRun)
{
    setUpIdentity();
    // A desktop entry under the XDG data home, in the Email category, whose Exec is sleep.
    const QString applications = xdgDataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/fakemail.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=sleep %u\nCategories=Network;Email;\n");
    entry.close();
    testsupport::ScopedProcess client;
    // A running sleep matches that entry's command, so the program takes Fake Mail as running and
    // names it in the error.
    client.start(QStringLiteral("sleep"), {QStringLiteral("60")});

    const Result result = run({"run", "--identity", "ann"}, "ann's secret\n");
    EXPECT_EQ(result.exitCode, 1) << result;
    EXPECT_EQ(result.err, "sorvex: Please close Fake Mail email client before using this program\n");
    EXPECT_TRUE(result.out.isEmpty());
    // Refused before any connection to the POP3 server.
    EXPECT_FALSE(server.log().contains("user=<alice>")) << server.log().toStdString();
}

} // namespace
