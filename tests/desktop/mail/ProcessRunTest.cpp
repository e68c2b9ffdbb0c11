/*
 * Tests the process run end to end against scripted POP3 servers on loopback and a recording mail
 * sender. Each test adds accounts with an SMTP host, puts DelBox rows with a filter action, runs
 * process(listener) and then checks four things: the listener's reports, the DelBox rows left, the
 * mail steps and texts, and the recorded delivery failures. A ScriptedServer's finish() returning
 * an empty list means its transcript was played out exactly. The run groups rows by account into
 * one session each and removes a row only after its deletion went through.
 */
#include "ProcessRunFixture.h"

#include "filter/FilteredMarker.h"
#include "i18n/Translator.h"

namespace {

TEST_F(ProcessRunTest, TakesTheRowsAccountByAccountInOneSessionEach)
{
    // The view shows the two accounts' rows interleaved: each account is still read in one
    // session, its messages found by their unique ids before anything is fetched or deleted.
    ScriptedServer work(loggedIn("ann") + uidl({1, 2}) + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1)
                        + retr(2, {"From: spam@example.net", "Subject: buy", "", "Body"}) + dele(2) + Quit);
    // Home row 1 sends only a header copy, so TOP 1 is enough. Its header lines are the source of
    // the copy that mail.texts[1] checks.
    ScriptedServer home(loggedIn("home") + uidl({1, 2}) + stat(2)
                        + top(1, {"Message-ID: <m1@example.com>", "From: Shop <shop@example.com>", "subject: deals",
                                  "To: home@example.org"})
                        + dele(1) + receivetest::CapaPipelining + stat(1) + dele(2) + Quit);
    // Port 2525 is given here; the Home account takes the default port 25, as the mail steps below
    // show.
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"),
                                             QStringLiteral("smtp.work.example"), 2525);
    const qint64 homeId =
        addAccountWithSmtp(QStringLiteral("Home"), home.port(), QStringLiteral("home"), QStringLiteral("smtp.home.example"));
    // The rows get ids 1 to 4 in this order. The reports then show rows 1 and 3 deleted after
    // Work's logout, and rows 2 and 4 after Home's.
    addDelBoxRow(workId, 1, filter::ActionKill);
    addDelBoxRow(homeId, 1, filter::ActionKillSendHeader, QStringLiteral("Shop <shop@example.com>"));
    addDelBoxRow(workId, 2, filter::ActionKillAfterError, QStringLiteral("\"Spam\" <Spam@Example.NET>"));
    // Action 0 sends nothing: the expected reports show this row deleted with no sending entry
    // under it.
    addDelBoxRow(homeId, 2, 0);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    EXPECT_EQ(home.finish(), QStringList());
    const QStringList expected{
        "started",
        "log cleared",
        "+ Login ann@127.0.0.1",
        "= Login ann@127.0.0.1 Ok",
        "+ Checking the messages on the server",
        "= Checking the messages on the server Ok",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #1 from account \"Work\"",
        "= Deleting message #1 from account \"Work\" Ok",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #2 from account \"Work\"",
        "+ Sending error message",
        "= Sending error message Done",
        "= Deleting message #2 from account \"Work\" Ok",
        "+ Logout",
        "deleted row 1",
        "deleted row 3",
        "+ Login home@127.0.0.1",
        "= Login home@127.0.0.1 Ok",
        "+ Checking the messages on the server",
        "= Checking the messages on the server Ok",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #1 from account \"Home\"",
        "+ Sending header of the message",
        "= Sending header of the message Done",
        "= Deleting message #1 from account \"Home\" Ok",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #2 from account \"Home\"",
        "= Deleting message #2 from account \"Home\" Ok",
        "+ Logout",
        "deleted row 2",
        "deleted row 4",
        "ended",
    };
    EXPECT_EQ(listener.reports, expected);
    // All four rows were deleted, so none are left.
    EXPECT_TRUE(delBoxRows().isEmpty());

    // The fake delivery failure went to the bare sender address from the mailer daemon of
    // the account's host, with the whole message fetched; the header copy to the account's
    // own address, with the removed message's sender as the envelope sender.
    EXPECT_EQ(mail.steps, (QStringList{"connect smtp.work.example:2525",
                                       "send via smtp.work.example from MAILER-DAEMON@127.0.0.1 to Spam@Example.NET",
                                       "quit smtp.work.example", "connect smtp.home.example:25",
                                       "send via smtp.home.example from shop@example.com to home@example.org",
                                       "quit smtp.home.example"}));
    ASSERT_EQ(mail.texts.size(), 2);
    EXPECT_EQ(mail.texts[0], "Delivery to Spam@Example.NET failed\r\n");
    // The header copy gets X-Sorvex and the marker digest line after From. The lower-case
    // "subject" header comes out as "Subject: Filtered: deals".
    EXPECT_EQ(mail.texts[1], "Message-ID: <m1@example.com>\r\nFrom: Shop <shop@example.com>\r\nX-Sorvex: Filtered\r\n"
                                 + filter::markerDigestLine(dm->dataDir(), "<m1@example.com>")
                                 + "\r\nSubject: Filtered: deals\r\nTo: home@example.org\r\n");
    ASSERT_EQ(failures.size(), 1);
    // The whole fetched message is kept with CRLF line ends and no line end after the last line.
    EXPECT_EQ(failures[0].messageText, "From: spam@example.net\r\nSubject: buy\r\n\r\nBody");
    EXPECT_EQ(failures[0].accountHost, Host);
    EXPECT_EQ(failures[0].accountLogin, "ann");
    EXPECT_TRUE(starter.started.isEmpty()) << "the identity does not ask for its mail client";
}


// A row whose account was removed, or whose account is another identity's (left in the box,
// or put there by mistake), reaches no server and stays, each with its own reason.
TEST_F(ProcessRunTest, RowOfAnAccountThatIsGoneOrAnothersReachesNoServerAndStays)
{
    // Only Work's session is scripted. The other two accounts point at closedPort(), so any
    // connection attempt to them would fail.
    ScriptedServer work(loggedIn("ann") + uidl({1}) + receivetest::CapaPipelining + stat(1) + dele(1) + Quit);
    const qint64 workId =
        addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), QStringLiteral("smtp.example"));
    const qint64 goneId =
        addAccountWithSmtp(QStringLiteral("Gone"), closedPort(), QStringLiteral("gone"), QStringLiteral("smtp.gone.example"));
    const qint64 bobsId = addAccountWithSmtp(QStringLiteral("Bob's"), closedPort(), QStringLiteral("bob"),
                                             QStringLiteral("smtp.bob.example"));
    // Moving Bob's account to a newly added identity makes its row another identity's.
    dm->postAccount(bobsId, {{QStringLiteral("identity"), dm->addIdentity(QStringLiteral("bob"), QString())}});
    addDelBoxRow(goneId, 5, filter::ActionKillSendHeader);
    addDelBoxRow(bobsId, 7, filter::ActionKill);
    addDelBoxRow(workId, 1, filter::ActionKill);
    // The account is removed after its row is added, so row 1 refers to an account id that no
    // longer exists.
    dm->removeAccount(goneId);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    // The two rows with no usable account are reported first, in the order added and before any
    // login. Their account name shows as empty, and both report Error.
    const QStringList expected = QStringList{"started", "log cleared"}
                                 + entry("Deleting message #5 from account \"\"", "Error")
                                 + entry("Deleting message #7 from account \"\"", "Error") + LoginOk + CheckedOk
                                 + entry(StatEntry, "Ok") + entry("Deleting message #1 from account \"Work\"", "Ok")
                                 + QStringList{"+ Logout", "deleted row 3", "ended"};
    EXPECT_EQ(listener.reports, expected);
    EXPECT_EQ(listener.details.value("Deleting message #5 from account \"\""),
              "the account of this message no longer exists");
    EXPECT_EQ(listener.details.value("Deleting message #7 from account \"\""), "the account belongs to another identity");
    // Rows 1 and 2 stay. Only row 3, Work's, is deleted.
    EXPECT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #5").arg(goneId), QStringLiteral("%1 #7").arg(bobsId)}));
    EXPECT_TRUE(mail.steps.isEmpty());
}

TEST_F(ProcessRunTest, RowWhoseCopyCannotBeSentStaysAndItsMessageToo)
{
    // The work account's SMTP server does not answer: its two rows are not deleted, each
    // trying a connection of its own; the home account's copy goes and its row is deleted.
    ScriptedServer work(loggedIn("ann") + uidl({1, 2}) + stat(2) + top(1) + stat(2) + top(2) + Quit);
    ScriptedServer home(loggedIn("home") + uidl({1}) + stat(1) + top(1) + dele(1) + Quit);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"),
                                             QStringLiteral("smtp.work.example"));
    const qint64 homeId = addAccountWithSmtp(QStringLiteral("Home"), home.port(), QStringLiteral("home"),
                                             QStringLiteral("smtp.home.example"));
    addDelBoxRow(workId, 1, filter::ActionKillSendHeader);
    addDelBoxRow(homeId, 1, filter::ActionKillSendHeader);
    addDelBoxRow(workId, 2, filter::ActionKillSendHeader);
    // Every connection to smtp.work.example fails. There are two "connect" steps because each of
    // Work's rows tries its own connection.
    mail.unreachable = {QStringLiteral("smtp.work.example")};

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    EXPECT_EQ(home.finish(), QStringList());
    EXPECT_EQ(mail.steps, (QStringList{"connect smtp.work.example:25", "connect smtp.work.example:25",
                                       "connect smtp.home.example:25",
                                       "send via smtp.home.example from spam@example.net to home@example.org",
                                       "quit smtp.home.example"}));
    const QStringList workRows =
        QStringList{"+ Deleting message #1 from account \"Work\""} + entry("Sending header of the message", "Error")
        + QStringList{"= Deleting message #1 from account \"Work\" Error"} + entry(StatEntry, "Ok")
        + QStringList{"+ Deleting message #2 from account \"Work\""} + entry("Sending header of the message", "Error")
        + QStringList{"= Deleting message #2 from account \"Work\" Error", "+ Logout"};
    // Everything from Work's first row onward equals workRows followed by everything from Home's
    // login. This proves that Work's session ends with the Logout entry and that Home follows it
    // directly.
    EXPECT_EQ(listener.from("+ Deleting message #1 from account \"Work\""),
              workRows + listener.from("+ Login home@127.0.0.1"));
    EXPECT_EQ(listener.details.value("Deleting message #1 from account \"Work\""),
              "the header copy was not sent: smtp.work.example unreachable");
    EXPECT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #1").arg(workId), QStringLiteral("%1 #2").arg(workId)}));
}

// The fake delivery failure needs an SMTP server and the whole message; without either it
// is not sent and the row stays, its message too.
struct ErrorMessageCase {
    // Test name, shown by PrintTo and used as the instance name.
    const char *name;
    // SMTP host given to the Work account.
    QString smtpHost;
    // Transcript steps that follow STAT: either just the logout, or a RETR cut off by CLOSE.
    QList<QByteArray> fetch; // after STAT
    // Start of the expected detail text for the failed row.
    QString detail;
};

void PrintTo(const ErrorMessageCase &c, std::ostream *out)
{
    *out << c.name;
}

const ErrorMessageCase errorMessageCases[] = {
    {"NoSmtpHost", QStringLiteral(" "), Quit, "the error message was not sent: the account \"Work\" has no SMTP server"},
    {"MessageCutOff", QStringLiteral("smtp.example"), {"C: RETR 1", "S: +OK", "S: From: spam@example.net", "CLOSE"},
     "the error message was not sent: the message could not be fetched whole"},
};

class ProcessErrorMessageTest : public ProcessRunTest, public ::testing::WithParamInterface<ErrorMessageCase> {};

TEST_P(ProcessErrorMessageTest, IsNotSentAndTheRowStays)
{
    const ErrorMessageCase &c = GetParam();
    // There is no pipelining capability and no DELE in the script. The run must stop at the fetch,
    // or finish() would report steps that were not expected.
    ScriptedServer work(loggedIn("ann") + uidl({1}) + stat(1) + c.fetch);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), c.smtpHost);
    addDelBoxRow(workId, 1, filter::ActionKillAfterError);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    const QStringList expected = QStringList{"+ Deleting message #1 from account \"Work\""}
                                 + entry("Sending error message", "Error")
                                 + QStringList{"= Deleting message #1 from account \"Work\" Error", "+ Logout", "ended"};
    EXPECT_EQ(listener.from("+ Deleting message #1 from account \"Work\""), expected);
    // The prefix is checked with startsWith, so the detail may carry more text after it.
    EXPECT_TRUE(listener.details.value("Deleting message #1 from account \"Work\"").startsWith(c.detail))
        << listener.details.value("Deleting message #1 from account \"Work\"").toStdString();
    // Neither case opens an SMTP connection: one has no host and the other has no whole message.
    EXPECT_TRUE(mail.steps.isEmpty());
    EXPECT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #1").arg(workId)});
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessErrorMessageTest, ::testing::ValuesIn(errorMessageCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProcessRunTest, StopLogsTheOpenAccountOutAndStartsNoOther)
{
    // Both rows of Work go out in one batch before "Stop": the second row's deletion is
    // answered, so it is reported; both rows go once QUIT is accepted, and the next account
    // is never reached.
    ScriptedServer work(loggedIn("ann") + uidl({1, 2}) + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1)
                        + dele(2) + Quit);
    // The server listens but is never accepted on. A pending connection would show that Home was
    // reached.
    QTcpServer home; // must never be reached
    ASSERT_TRUE(home.listen(QHostAddress::LocalHost));
    const qint64 workId =
        addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), QStringLiteral("smtp.example"));
    const qint64 homeId = addAccountWithSmtp(QStringLiteral("Home"), home.serverPort(), QStringLiteral("home"),
                                             QStringLiteral("smtp.example"));
    addDelBoxRow(workId, 1, filter::ActionKill);
    addDelBoxRow(workId, 2, filter::ActionKill);
    addDelBoxRow(homeId, 1, filter::ActionKill);

    const QString firstDeleted = QStringLiteral("= Deleting message #1 from account \"Work\" Ok");
    RecordingListener listener;
    // The stop is requested inside the report for row 1's deletion. At that point row 2's commands
    // are already in the batch, so its deletion and the logout still follow.
    listener.onReport = [&](const QString &report) {
        if (report == firstDeleted)
            processRun->requestStop();
    };
    // A stopped run still reports Completed.
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    // A zero timeout only checks for a connection already pending. False means Home was never
    // contacted.
    EXPECT_FALSE(home.waitForNewConnection(0));
    const QStringList afterFirst = QStringList{firstDeleted} + entry("Retrieving account statistics", "Ok")
                  + entry("Deleting message #2 from account \"Work\"", "Ok")
                  + QStringList{"+ Logout", "deleted row 1", "deleted row 2", "ended"};
    EXPECT_EQ(listener.from(firstDeleted), afterFirst);
    // Home's row, the only one left, was never processed.
    EXPECT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #1").arg(homeId)}));
}

TEST_F(ProcessRunTest, RunningMailClientStopsTheRunBeforeAnythingIsSentOrDeleted)
{
    QTcpServer server; // must never be reached
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), server.serverPort(), QStringLiteral("ann"),
                                             QStringLiteral("smtp.example"));
    addDelBoxRow(workId, 1, filter::ActionKillSendHeader);
    // The run checks for a running mail client first. It returns MailClientRunning after a single
    // report, before any login.
    pretendMailClientRuns();

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::MailClientRunning);
    EXPECT_EQ(listener.reports,
              QStringList{"client running: Error receiving mail: Please close Fake Mail email client before using "
                          "this program"});
    EXPECT_FALSE(server.waitForNewConnection(0));
    EXPECT_TRUE(mail.steps.isEmpty());
    // The row is kept because nothing was processed.
    EXPECT_EQ(delBoxRows().size(), 1);
}

TEST(ProcessMailClient, StartsAfterTheRunAsTheActionAndTheIdentityAsk)
{
    // With ProcessMail the client is due only when the second argument is true. With RunMailClient
    // it is due either way.
    EXPECT_FALSE(desktop::mailClientDue(ProcessAction::ProcessMail, false));
    EXPECT_TRUE(desktop::mailClientDue(ProcessAction::ProcessMail, true));
    EXPECT_TRUE(desktop::mailClientDue(ProcessAction::RunMailClient, false));
    EXPECT_TRUE(desktop::mailClientDue(ProcessAction::RunMailClient, true));
}

TEST_F(ProcessRunTest, ProcessAndRunStartsTheIdentitysMailClientOnceTheRunHasEnded)
{
    const int identity = dm->cdsIdentities.rowOfId(dm->currentIdentity());
    // The identity's mail client value; the starter records this exact string.
    dm->cdsIdentities.setValue(identity, QStringLiteral("mailclient"), QStringLiteral("Mutt [mutt -y]"));
    RecordingListener listener;
    listener.onReport = [&](const QString &report) {
        if (report == "ended") {
            // The check runs inside the "ended" report: the client must not have started yet at
            // that point.
            EXPECT_TRUE(starter.started.isEmpty()) << "the mail client starts after the run";
        }
    };
    EXPECT_EQ(process(listener, ProcessAction::RunMailClient), ProcessRun::Outcome::Completed);
    // After the run, the client was started exactly once.
    EXPECT_EQ(starter.started, QStringList{"Mutt [mutt -y]"});
    // With an empty DelBox the run opens no account session and reports no entries.
    EXPECT_TRUE(listener.entries.isEmpty()) << "an empty DelBox reaches no server";
}

} // namespace

namespace {

TEST(ProcessTexts, ComeInTheUsersLanguage)
{
    QTemporaryDir dir;
    // The translator reads the language file from the directory it is given, so a copy is put in a
    // temporary directory.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), dir.filePath("German.lng")));
    QObject owner;
    // The owner is the translator's parent and deletes it when the test ends.
    auto *translator = new i18n::TTranslator(dir.path(), &owner);
    translator->ChangeLanguage(i18n::TLanguage::German);
    const desktop::ProcessTexts german = desktop::processTexts(translator);
    EXPECT_EQ(german.deleting, "Nachricht #<%msgnum> wird aus dem Konto \"<%account>\" gelöscht");
    EXPECT_EQ(german.common.logout, "Abmelden");
    EXPECT_EQ(german.changed, "auf dem Server geändert");
    EXPECT_EQ(german.checking, "Nachrichten auf dem Server werden geprüft");
    EXPECT_EQ(german.otherIdentity, "das Konto gehört zu einer anderen Identität");
    EXPECT_EQ(german.unencryptedSmtp, "Nicht verschlüsselt: der SMTP-Server bietet kein STARTTLS an");
    // Without a translator the texts fall back to the English ones.
    EXPECT_EQ(desktop::processTexts(nullptr).headerEntry, "Sending header of the message");
}

} // namespace
