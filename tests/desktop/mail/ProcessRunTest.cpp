#include "ProcessTestSupport.h"

#include "ScriptedServer.h"
#include "i18n/Translator.h"

#include <QTcpServer>

using desktop::ProcessAction;
using desktop::ProcessRun;
using nettest::ScriptedServer;
using processtest::RecordingListener;
using receivetest::loggedIn;
using receivetest::Quit;

namespace {

const QString Host = QStringLiteral("127.0.0.1");

QList<QByteArray> stat(int count)
{
    return {"C: STAT", "S: +OK " + QByteArray::number(count) + " 1000"};
}

QList<QByteArray> dele(int number, const QByteArray &answer = "+OK deleted")
{
    return {"C: DELE " + QByteArray::number(number), "S: " + answer};
}

QList<QByteArray> retr(int number, const QList<QByteArray> &message)
{
    QList<QByteArray> steps{"C: RETR " + QByteArray::number(number), "S: +OK"};
    for (const QByteArray &line : message)
        steps.append("S: " + line);
    steps.append("S: .");
    return steps;
}

// A port nobody listens on.
quint16 closedPort()
{
    QTcpServer unused;
    EXPECT_TRUE(unused.listen(QHostAddress::LocalHost));
    return unused.serverPort();
}

class ProcessRunTest : public processtest::ProcessFixture {
protected:
    qint64 addAccountWithSmtp(const QString &description, quint16 port, const QString &login, const QString &smtpHost,
                              int smtpPort = 25)
    {
        const qint64 id = addAccount(description, Host, port, login, QStringLiteral("pw"));
        dm->postAccount(id, {{QStringLiteral("smtp_host"), smtpHost}, {QStringLiteral("smtp_host_port"), smtpPort}});
        return id;
    }
};

TEST_F(ProcessRunTest, TakesTheRowsAccountByAccountInOneSessionEach)
{
    // The view shows the two accounts' rows interleaved: each account is still read in one
    // session, so the numbers the receive run read name the same messages.
    ScriptedServer work(loggedIn("ann") + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1)
                        + retr(2, {"From: spam@example.net", "Subject: buy", "", "Body"}) + dele(2) + Quit);
    ScriptedServer home(loggedIn("home") + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1) + dele(2) + Quit);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"),
                                             QStringLiteral("smtp.work.example"), 2525);
    const qint64 homeId =
        addAccountWithSmtp(QStringLiteral("Home"), home.port(), QStringLiteral("home"), QStringLiteral("smtp.home.example"));
    addDelBoxRow(workId, 1, filter::ActionKill);
    addDelBoxRow(homeId, 1, filter::ActionKillSendHeader, QStringLiteral("Shop <shop@example.com>"),
                 QStringLiteral("From: Shop <shop@example.com>\r\nsubject: deals\r\nTo: home@example.org\r\n"));
    addDelBoxRow(workId, 2, filter::ActionKillAfterError, QStringLiteral("\"Spam\" <Spam@Example.NET>"));
    addDelBoxRow(homeId, 2, 0);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    EXPECT_EQ(home.finish(), QStringList());
    const QStringList expected{
        "started",
        "log cleared",
        "+ Sending header of the message",
        "= Sending header of the message Done",
        "+ Login ann@127.0.0.1",
        "= Login ann@127.0.0.1 Ok",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #1 from account \"Work\"",
        "= Deleting message #1 from account \"Work\" Ok",
        "deleted row 1",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #2 from account \"Work\"",
        "+ Sending error message",
        "= Sending error message Done",
        "= Deleting message #2 from account \"Work\" Ok",
        "deleted row 3",
        "+ Logout",
        "+ Login home@127.0.0.1",
        "= Login home@127.0.0.1 Ok",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #1 from account \"Home\"",
        "= Deleting message #1 from account \"Home\" Ok",
        "deleted row 2",
        "+ Retrieving account statistics",
        "= Retrieving account statistics Ok",
        "+ Deleting message #2 from account \"Home\"",
        "= Deleting message #2 from account \"Home\" Ok",
        "deleted row 4",
        "+ Logout",
        "ended",
    };
    EXPECT_EQ(listener.reports, expected);
    EXPECT_TRUE(delBoxRows().isEmpty());

    // The header copy went to the owner with the removed message's sender as the envelope
    // sender; the fake delivery failure to the bare sender address from the mailer daemon of
    // the account's host, with the whole message fetched.
    EXPECT_EQ(mail.steps, (QStringList{"connect smtp.home.example:25",
                                       "send via smtp.home.example from shop@example.com to home@127.0.0.1",
                                       "quit smtp.home.example", "connect smtp.work.example:2525",
                                       "send via smtp.work.example from MAILER-DAEMON@127.0.0.1 to Spam@Example.NET",
                                       "quit smtp.work.example"}));
    ASSERT_EQ(mail.texts.size(), 2);
    EXPECT_EQ(mail.texts[0], "From: Shop <shop@example.com>\r\nX-Sorvex: Filtered\r\nSubject: Filtered: deals\r\n"
                             "To: home@example.org\r\n");
    EXPECT_EQ(mail.texts[1], "Delivery to Spam@Example.NET failed\r\n");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].messageText, "From: spam@example.net\r\nSubject: buy\r\n\r\nBody");
    EXPECT_EQ(failures[0].accountHost, Host);
    EXPECT_EQ(failures[0].accountLogin, "ann");
    EXPECT_TRUE(starter.started.isEmpty()) << "the identity does not ask for its mail client";
}

// How the first account's server can fail its two rows (actions 1), and what the run
// reports for it; the second account's row is deleted all the same.
struct FailureCase {
    const char *name;
    QList<QByteArray> transcript; // empty: no server answers
    QStringList reports;
    QStringList kept;             // the first account's rows left, by message number
    QString detail;               // part of why the last failed entry failed
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

const QString StatEntry = QStringLiteral("Retrieving account statistics");
const QString Delete1 = QStringLiteral("Deleting message #1 from account \"Work\"");
const QString Delete2 = QStringLiteral("Deleting message #2 from account \"Work\"");

QStringList entry(const QString &text, const QString &status)
{
    return {QStringLiteral("+ ") + text, QStringLiteral("= %1 %2").arg(text, status)};
}

const QStringList LoginOk = entry("Login ann@127.0.0.1", "Ok");
const QStringList LoginError = entry("Login ann@127.0.0.1", "Error");
const QStringList NothingAsked = entry(StatEntry, "Error") + entry(Delete1, "Error") + entry(StatEntry, "Error")
                                 + entry(Delete2, "Error") + QStringList{"+ Logout"};

const FailureCase failureCases[] = {
    {"DeletionRefusedKeepsItsRow",
     loggedIn("ann") + receivetest::CapaPipelining + stat(2) + dele(1, "-ERR message locked") + stat(2) + dele(2) + Quit,
     LoginOk + entry(StatEntry, "Ok") + entry(Delete1, "Error") + entry(StatEntry, "Ok") + entry(Delete2, "Ok")
         + QStringList{"deleted row 2", "+ Logout"},
     {"#1"},
     "message locked"},
    {"StatusRefusedStillDeletes",
     loggedIn("ann") + receivetest::CapaPipelining + QList<QByteArray>{"C: STAT", "S: -ERR busy"} + dele(1) + stat(1) + dele(2) + Quit,
     LoginOk + entry(StatEntry, "Error") + entry(Delete1, "Ok") + QStringList{"deleted row 1"} + entry(StatEntry, "Ok")
         + entry(Delete2, "Ok") + QStringList{"deleted row 2", "+ Logout"},
     {},
     "busy"},
    // Both rows' commands went out in one window; the connection broke after the first
    // row's answers. The second row's DELE was sent but never answered, and the answers that
    // came cannot be tied to their commands once one is missing (nor does a deletion take
    // effect without QUIT): no step of the window is taken as done and both rows stay.
    {"ConnectionLostMidBatchKeepsTheRowsNotAnswered",
     loggedIn("ann") + receivetest::CapaPipelining
         + QList<QByteArray>{"C: STAT", "C: DELE 1", "C: STAT", "C: DELE 2", "S: +OK 2 1000", "S: +OK deleted",
                             "CLOSE"},
     LoginOk + entry(StatEntry, "Error") + entry(Delete1, "Error") + entry(StatEntry, "Error")
         + entry(Delete2, "Error") + QStringList{"+ Logout"},
     {"#1", "#2"},
     "not connected"},
    {"LoginRefusedAsksNothingMoreAndKeepsTheRows",
     {"S: +OK ready", "C: USER ann", "S: +OK", "C: PASS pw", "S: -ERR [AUTH] Authentication failed.", "C: QUIT",
      "S: +OK bye"},
     LoginError + NothingAsked,
     {"#1", "#2"},
     "Authentication failed"},
    {"NoServer", {}, LoginError + NothingAsked, {"#1", "#2"}, "not logged in"},
};

class ProcessFailureTest : public ProcessRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProcessFailureTest, MarksTheStepsAndGoesOnWithTheNextAccount)
{
    const FailureCase &c = GetParam();
    std::unique_ptr<ScriptedServer> work;
    if (!c.transcript.isEmpty())
        work = std::make_unique<ScriptedServer>(c.transcript);
    ScriptedServer home(loggedIn("home") + receivetest::CapaPipelining + stat(1) + dele(1) + Quit);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work ? work->port() : closedPort(),
                                             QStringLiteral("ann"), QStringLiteral("smtp.example"));
    const qint64 homeId =
        addAccountWithSmtp(QStringLiteral("Home"), home.port(), QStringLiteral("home"), QStringLiteral("smtp.example"));
    addDelBoxRow(workId, 1, filter::ActionKill);
    addDelBoxRow(workId, 2, filter::ActionKill);
    addDelBoxRow(homeId, 1, filter::ActionAccept);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    if (work) {
        EXPECT_EQ(work->finish(), QStringList());
    }
    EXPECT_EQ(home.finish(), QStringList());
    const QStringList expected = c.reports + entry("Login home@127.0.0.1", "Ok") + entry(StatEntry, "Ok")
                                 + entry("Deleting message #1 from account \"Home\"", "Ok")
                                 + QStringList{"deleted row 3", "+ Logout", "ended"};
    EXPECT_EQ(listener.from("+ Login ann@127.0.0.1"), expected);
    QStringList kept;
    for (const QString &number : c.kept)
        kept.append(QStringLiteral("%1 %2").arg(workId).arg(number));
    EXPECT_EQ(delBoxRows(), kept);
    EXPECT_TRUE(listener.details.last().contains(c.detail, Qt::CaseInsensitive)) << listener.details.last().toStdString();
    EXPECT_TRUE(mail.steps.isEmpty()) << "without an action-4 row no SMTP connection is opened";
}

INSTANTIATE_TEST_SUITE_P(Accounts, ProcessFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProcessRunTest, RowOfAnAccountThatIsGoneReachesNoServerAndStays)
{
    ScriptedServer work(loggedIn("ann") + receivetest::CapaPipelining + stat(1) + dele(1) + Quit);
    const qint64 workId =
        addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), QStringLiteral("smtp.example"));
    const qint64 goneId =
        addAccountWithSmtp(QStringLiteral("Gone"), closedPort(), QStringLiteral("gone"), QStringLiteral("smtp.gone.example"));
    addDelBoxRow(goneId, 5, filter::ActionKillSendHeader);
    addDelBoxRow(workId, 1, filter::ActionKill);
    dm->removeAccount(goneId);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    const QStringList expected = QStringList{"started", "log cleared", "+ Sending header of the message",
                                             "= Sending header of the message Error"}
                                 + entry("Deleting message #5 from account \"\"", "Error") + LoginOk
                                 + entry(StatEntry, "Ok") + entry("Deleting message #1 from account \"Work\"", "Ok")
                                 + QStringList{"deleted row 2", "+ Logout", "ended"};
    EXPECT_EQ(listener.reports, expected);
    EXPECT_EQ(listener.details.value("Sending header of the message"),
              "1 of 1 header copies not sent: the account of message #5 no longer exists");
    EXPECT_EQ(listener.details.value("Deleting message #5 from account \"\""),
              "the account of this message no longer exists");
    EXPECT_EQ(delBoxRows(), QStringList{QStringLiteral("%1 #5").arg(goneId)});
    EXPECT_TRUE(mail.steps.isEmpty());
}

TEST_F(ProcessRunTest, UnreachableSmtpServerLeavesItsCopiesUnsentAndTheRowsAreDeletedAllTheSame)
{
    ScriptedServer work(loggedIn("ann") + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1) + dele(2) + Quit);
    ScriptedServer home(loggedIn("home") + receivetest::CapaPipelining + stat(1) + dele(1) + Quit);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"),
                                             QStringLiteral("smtp.work.example"));
    const qint64 homeId = addAccountWithSmtp(QStringLiteral("Home"), home.port(), QStringLiteral("home"),
                                             QStringLiteral("smtp.home.example"));
    addDelBoxRow(workId, 1, filter::ActionKillSendHeader);
    addDelBoxRow(homeId, 1, filter::ActionKillSendHeader);
    addDelBoxRow(workId, 2, filter::ActionKillSendHeader);
    mail.unreachable = {QStringLiteral("smtp.work.example")};

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    EXPECT_EQ(home.finish(), QStringList());
    // The work account's server does not answer; the home account's connection then carries
    // every later copy, the work account's second one included.
    EXPECT_EQ(mail.steps, (QStringList{"connect smtp.work.example:25", "connect smtp.home.example:25",
                                       "send via smtp.home.example from spam@example.net to home@127.0.0.1",
                                       "send via smtp.home.example from spam@example.net to ann@127.0.0.1",
                                       "quit smtp.home.example"}));
    EXPECT_TRUE(listener.reports.contains("= Sending header of the message Error"));
    EXPECT_EQ(listener.details.value("Sending header of the message"),
              "1 of 3 header copies not sent: smtp.work.example unreachable");
    EXPECT_TRUE(delBoxRows().isEmpty());
}

TEST_F(ProcessRunTest, ErrorMessageWithoutAnSmtpHostFailsItsStepOnlyAndTheMessageIsDeleted)
{
    // A row that sends the fake failure is taken alone, in no batch: no CAPA.
    ScriptedServer work(loggedIn("ann") + stat(1) + dele(1) + Quit);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), QStringLiteral(" "));
    addDelBoxRow(workId, 1, filter::ActionKillAfterError);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList()) << "nothing is fetched for a failure that cannot be sent";
    const QStringList expected = QStringList{"+ Deleting message #1 from account \"Work\""}
                                 + entry("Sending error message", "Error")
                                 + QStringList{"= Deleting message #1 from account \"Work\" Ok", "deleted row 1",
                                               "+ Logout", "ended"};
    EXPECT_EQ(listener.from("+ Deleting message #1 from account \"Work\""), expected);
    EXPECT_EQ(listener.details.value("Sending error message"), "the account \"Work\" has no SMTP server");
    EXPECT_TRUE(mail.steps.isEmpty());
}

TEST_F(ProcessRunTest, StopLogsTheOpenAccountOutAndStartsNoOther)
{
    // Both rows of Work go out in one batch before "Stop": the second row's deletion is
    // answered, so it is reported and its row goes; the next account is never reached.
    ScriptedServer work(loggedIn("ann") + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1) + dele(2) + Quit);
    QTcpServer home; // must never be reached
    ASSERT_TRUE(home.listen(QHostAddress::LocalHost));
    const qint64 workId =
        addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), QStringLiteral("smtp.example"));
    const qint64 homeId = addAccountWithSmtp(QStringLiteral("Home"), home.serverPort(), QStringLiteral("home"),
                                             QStringLiteral("smtp.example"));
    addDelBoxRow(workId, 1, filter::ActionKill);
    addDelBoxRow(workId, 2, filter::ActionKill);
    addDelBoxRow(homeId, 1, filter::ActionKill);

    RecordingListener listener;
    listener.onReport = [&](const QString &report) {
        if (report == "deleted row 1")
            processRun->requestStop();
    };
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    EXPECT_FALSE(home.waitForNewConnection(0));
    const QStringList afterFirst = QStringList{"deleted row 1"} + entry("Retrieving account statistics", "Ok")
                  + entry("Deleting message #2 from account \"Work\"", "Ok")
                  + QStringList{"deleted row 2", "+ Logout", "ended"};
    EXPECT_EQ(listener.from("deleted row 1"), afterFirst);
    EXPECT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #1").arg(homeId)}));
}

TEST_F(ProcessRunTest, RunningMailClientStopsTheRunBeforeAnythingIsSentOrDeleted)
{
    QTcpServer server; // must never be reached
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), server.serverPort(), QStringLiteral("ann"),
                                             QStringLiteral("smtp.example"));
    addDelBoxRow(workId, 1, filter::ActionKillSendHeader);
    pretendMailClientRuns();

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::MailClientRunning);
    EXPECT_EQ(listener.reports,
              QStringList{"client running: Error receiving mail: Please close Fake Mail email client before using "
                          "this program"});
    EXPECT_FALSE(server.waitForNewConnection(0));
    EXPECT_TRUE(mail.steps.isEmpty());
    EXPECT_EQ(delBoxRows().size(), 1);
}

TEST(ProcessMailClient, StartsAfterTheRunAsTheActionAndTheIdentityAsk)
{
    EXPECT_FALSE(desktop::mailClientDue(ProcessAction::ProcessMail, false));
    EXPECT_TRUE(desktop::mailClientDue(ProcessAction::ProcessMail, true));
    EXPECT_TRUE(desktop::mailClientDue(ProcessAction::RunMailClient, false));
    EXPECT_TRUE(desktop::mailClientDue(ProcessAction::RunMailClient, true));
}

TEST_F(ProcessRunTest, ProcessAndRunStartsTheIdentitysMailClientOnceTheRunHasEnded)
{
    const int identity = dm->cdsIdentities.rowOfId(dm->currentIdentity());
    dm->cdsIdentities.setValue(identity, QStringLiteral("mailclient"), QStringLiteral("Mutt [mutt -y]"));
    RecordingListener listener;
    listener.onReport = [&](const QString &report) {
        if (report == "ended") {
            EXPECT_TRUE(starter.started.isEmpty()) << "the mail client starts after the run";
        }
    };
    EXPECT_EQ(process(listener, ProcessAction::RunMailClient), ProcessRun::Outcome::Completed);
    EXPECT_EQ(starter.started, QStringList{"Mutt [mutt -y]"});
    EXPECT_EQ(listener.entries, (QStringList{"Sending header of the message"}));
}

} // namespace

namespace {

TEST(ProcessTexts, ComeInTheUsersLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), dir.filePath("German.lng")));
    QObject owner;
    auto *translator = new i18n::TTranslator(dir.path(), &owner);
    translator->ChangeLanguage(i18n::TLanguage::German);
    const desktop::ProcessTexts german = desktop::processTexts(translator);
    EXPECT_EQ(german.deleting, "Nachricht #<%msgnum> wird aus dem Konto \"<%account>\" gelöscht");
    EXPECT_EQ(german.common.logout, "Abmelden");
    EXPECT_EQ(desktop::processTexts(nullptr).headerEntry, "Sending header of the message");
}

} // namespace
