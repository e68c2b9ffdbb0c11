#include "ProcessRunFixture.h"

// How an account's server can fail the process run, or hold other messages than the rows
// describe, and what the run reports and keeps.
namespace {

// How the first account's server can fail its two rows (actions 1), and what the run
// reports for it; the second account's row is deleted all the same.
struct FailureCase {
    const char *name;
    QList<QByteArray> transcript; // empty: no server answers
    QStringList reports;
    QStringList kept;             // the first account's rows left, by message number
    QString detail;               // part of why a failed entry failed
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

const QStringList NothingAsked = entry(StatEntry, "Error") + entry(Delete1, "Error") + entry(StatEntry, "Error")
                                 + entry(Delete2, "Error") + QStringList{"+ Logout"};
const QStringList BothDeleted = LoginOk + CheckedOk + entry(StatEntry, "Ok") + entry(Delete1, "Ok")
                                + entry(StatEntry, "Ok") + entry(Delete2, "Ok") + QStringList{"+ Logout"};
// Row 1's message: gone, or another message at its number.
const QStringList FirstChanged = LoginOk
                                 + QStringList{"+ " + Checking, "+ " + Delete1,
                                               "= " + Delete1 + " changed on the server", "= " + Checking + " Ok"}
                                 + entry(StatEntry, "Ok") + entry(Delete2, "Ok") + QStringList{"+ Logout", "deleted row 2"};
const QList<QByteArray> BothRows = uidl({1, 2}) + receivetest::CapaPipelining + stat(2) + dele(1) + stat(1) + dele(2);

const FailureCase failureCases[] = {
    {"DeletionRefusedKeepsItsRow",
     loggedIn("ann") + uidl({1, 2}) + receivetest::CapaPipelining + stat(2) + dele(1, "-ERR message locked") + stat(2)
         + dele(2) + Quit,
     LoginOk + CheckedOk + entry(StatEntry, "Ok") + entry(Delete1, "Error") + entry(StatEntry, "Ok")
         + entry(Delete2, "Ok") + QStringList{"+ Logout", "deleted row 2"},
     {"#1"},
     "message locked"},
    {"StatusRefusedStillDeletes",
     loggedIn("ann") + uidl({1, 2}) + receivetest::CapaPipelining + QList<QByteArray>{"C: STAT", "S: -ERR busy"}
         + dele(1) + stat(1) + dele(2) + Quit,
     LoginOk + CheckedOk + entry(StatEntry, "Error") + entry(Delete1, "Ok") + entry(StatEntry, "Ok")
         + entry(Delete2, "Ok") + QStringList{"+ Logout", "deleted row 1", "deleted row 2"},
     {},
     "busy"},
    // Both rows' commands went out in one window; the connection broke after the first row's
    // answers. The second row's DELE was sent but never answered, and the answers that came
    // cannot be tied to their commands once one is missing (nor does a deletion take effect
    // without QUIT): no step of the window is taken as done and both rows stay.
    {"ConnectionLostMidBatchKeepsTheRows",
     loggedIn("ann") + uidl({1, 2}) + receivetest::CapaPipelining
         + QList<QByteArray>{"C: STAT", "C: DELE 1", "C: STAT", "C: DELE 2", "S: +OK 2 1000", "S: +OK deleted",
                             "CLOSE"},
     LoginOk + CheckedOk + entry(StatEntry, "Error") + entry(Delete1, "Error") + entry(StatEntry, "Error")
         + entry(Delete2, "Error") + QStringList{"+ Logout"},
     {"#1", "#2"},
     "not connected"},
    // The deletions take effect at QUIT only: a refused QUIT, or a connection lost before it,
    // leaves the messages on the server and their rows in the DelBox.
    {"QuitRefusedKeepsTheRows",
     loggedIn("ann") + BothRows + QList<QByteArray>{"C: QUIT", "S: -ERR cannot commit the deletions"},
     BothDeleted + QStringList{"= Logout Error", "= " + Delete1 + " Error", "= " + Delete2 + " Error"},
     {"#1", "#2"},
     "cannot commit the deletions"},
    {"ConnectionLostBeforeQuitKeepsTheRows",
     loggedIn("ann") + BothRows + QList<QByteArray>{"CLOSE"},
     BothDeleted + QStringList{"= Logout Error", "= " + Delete1 + " Error", "= " + Delete2 + " Error"},
     {"#1", "#2"},
     "did not confirm the deletions"},
    // Another client deleted message 1 since the receive run: the row's message is gone and
    // row 2's message is number 1 now. DELE 1 removes row 2's message, nothing else.
    {"MessageDeletedByAnotherClientIsKeptAndTheNextFoundUnderItsNewNumber",
     loggedIn("ann") + uidl({1}, {2}) + receivetest::CapaPipelining + stat(1) + dele(1) + Quit,
     FirstChanged,
     {"#1"},
     "no longer holds this message"},
    // A server without UIDL: each row's message is checked at its number by size (LIST n)
    // and Message-ID (TOP n 0); message 1 is another message now.
    {"WithoutUidlAnotherMessageAtTheNumberIsKept",
     loggedIn("ann") + QList<QByteArray>{"C: UIDL", "S: -ERR unknown command", "C: LIST 1", "S: +OK 1 300"}
         + top(1, {"Message-ID: <other@example.net>"}) + QList<QByteArray>{"C: LIST 2", "S: +OK 2 400"}
         + top(2, {"Message-ID: <m2@example.net>"}) + receivetest::CapaPipelining + stat(1) + dele(2) + Quit,
     FirstChanged,
     {"#1"},
     "Message-ID differs"},
    {"WithoutUidlASizeThatDiffersIsAnotherMessage",
     loggedIn("ann") + QList<QByteArray>{"C: UIDL", "S: -ERR unknown command", "C: LIST 1", "S: +OK 1 299"}
         + QList<QByteArray>{"C: LIST 2", "S: +OK 2 400"} + top(2, {"Message-ID: <m2@example.net>"})
         + receivetest::CapaPipelining + stat(1) + dele(2) + Quit,
     FirstChanged,
     {"#1"},
     "size differs"},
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
    ScriptedServer home(loggedIn("home") + uidl({1}) + receivetest::CapaPipelining + stat(1) + dele(1) + Quit);
    const qint64 workId = addAccountWithSmtp(QStringLiteral("Work"), work ? work->port() : closedPort(),
                                             QStringLiteral("ann"), QStringLiteral("smtp.example"));
    const qint64 homeId =
        addAccountWithSmtp(QStringLiteral("Home"), home.port(), QStringLiteral("home"), QStringLiteral("smtp.example"));
    // What the receive run read of the work account's messages, for a server without UIDL.
    table::Table &box = dm->cdsDelBox;
    box.setValues(box.rowOfId(addDelBoxRow(workId, 1, filter::ActionKill)),
                  {{QStringLiteral("messageid"), QStringLiteral("<m1@example.net>")}, {QStringLiteral("size"), 300}});
    box.setValues(box.rowOfId(addDelBoxRow(workId, 2, filter::ActionKill)),
                  {{QStringLiteral("messageid"), QStringLiteral("<m2@example.net>")}, {QStringLiteral("size"), 400}});
    addDelBoxRow(homeId, 1, filter::ActionAccept);

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    if (work) {
        EXPECT_EQ(work->finish(), QStringList());
    }
    EXPECT_EQ(home.finish(), QStringList());
    const QStringList expected = c.reports + entry("Login home@127.0.0.1", "Ok") + CheckedOk + entry(StatEntry, "Ok")
                                 + entry("Deleting message #1 from account \"Home\"", "Ok")
                                 + QStringList{"+ Logout", "deleted row 3", "ended"};
    EXPECT_EQ(listener.from("+ Login ann@127.0.0.1"), expected);
    QStringList kept;
    for (const QString &number : c.kept)
        kept.append(QStringLiteral("%1 %2").arg(workId).arg(number));
    EXPECT_EQ(delBoxRows(), kept);
    const QString details = listener.details.values().join(u'\n');
    EXPECT_TRUE(details.contains(c.detail, Qt::CaseInsensitive)) << details.toStdString();
    EXPECT_TRUE(mail.steps.isEmpty()) << "without an action-4 row no SMTP connection is opened";
}

INSTANTIATE_TEST_SUITE_P(Accounts, ProcessFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A server without UIDL, in two sessions in a row. The receive run keeps each row's
// Message-ID and size; before the process run another client deleted message 1, so
// number 1 is the second message now and there is no number 2. Both rows are kept and
// nothing is deleted.
TEST_F(ProcessRunTest, WithoutUidlTheMessageIdAndSizeOfTheReceiveRunGuardTheNumbers)
{
    addName(dm->cdsBlackList, QStringLiteral("spammy.example"));
    const QList<QByteArray> first{"From: a@spammy.example", "Message-ID: <a@example.net>"};
    const QList<QByteArray> second{"From: b@spammy.example", "Message-ID: <b@example.net>"};
    const QList<QByteArray> noUidl{"C: UIDL", "S: -ERR unknown command"};
    const QList<QByteArray> receiving = loggedIn("ann") + QList<QByteArray>{"C: STAT", "S: +OK 2 700"}
                                        + receivetest::CapaPipelining
                                        + QList<QByteArray>{"C: LIST", "S: +OK", "S: 1 300", "S: 2 400", "S: ."}
                                        + noUidl + top(1, first) + top(2, second)
                                        + QList<QByteArray>{"C: LIST 2", "S: +OK 2 400"} + Quit;
    const QList<QByteArray> processing = loggedIn("ann") + noUidl
                                         + QList<QByteArray>{"C: LIST 1", "S: +OK 1 400", "C: LIST 2",
                                                             "S: -ERR no such message"}
                                         + Quit;
    ScriptedServer work(ScriptedServer::Connections{{receiving, processing}});
    const qint64 workId =
        addAccountWithSmtp(QStringLiteral("Work"), work.port(), QStringLiteral("ann"), QStringLiteral("smtp.example"));
    receivetest::RecordingListener received;
    desktop::ReceiveDataAdapter receivedData(*dm);
    received.data = &receivedData;
    ASSERT_EQ(receive(received), desktop::ReceiveRun::Outcome::Completed);
    ASSERT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #1").arg(workId), QStringLiteral("%1 #2").arg(workId)}));

    RecordingListener listener;
    EXPECT_EQ(process(listener), ProcessRun::Outcome::Completed);
    EXPECT_EQ(work.finish(), QStringList());
    const QStringList expected = LoginOk
                                 + QStringList{"+ " + Checking, "+ " + Delete1,
                                               "= " + Delete1 + " changed on the server", "+ " + Delete2,
                                               "= " + Delete2 + " changed on the server", "= " + Checking + " Ok",
                                               "+ Logout", "ended"};
    EXPECT_EQ(listener.from("+ Login ann@127.0.0.1"), expected);
    EXPECT_EQ(listener.details.value(Delete1), "message #1 is another message now (its size differs)");
    EXPECT_EQ(delBoxRows(), (QStringList{QStringLiteral("%1 #1").arg(workId), QStringLiteral("%1 #2").arg(workId)}));
}

} // namespace
