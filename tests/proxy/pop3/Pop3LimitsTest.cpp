/*
 * Runs a live POP3 server from Pop3ServerFixture and checks the session limits set through
 * applySettings: idle timeout, maximum line length, runs of refused commands and the connection
 * cap. Each test narrows one setting, opens real client connections and then checks the replies,
 * whether and when the server closes, that nothing more was sent, and what the log says. A session
 * ended by a limit must leave the mailbox unlocked with its three message files in place, so
 * marked deletions are not committed. The counts passed to waitForDisconnectLogged grow with each
 * session, because the log accumulates over the test.
 */
#include "Pop3TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace proxy::testing {
namespace {

class Pop3LimitsTest : public Pop3ServerFixture {
protected:
    // Opens a session and requires the greeting. ASSERT inside a void helper returns only from the
    // helper, so the caller goes on even after a failure.
    void connect(Pop3TestClient &client)
    {
        ASSERT_TRUE(client.connectTo(port()));
        ASSERT_EQ(client.reply(), ServerGreeting);
    }

    // The text must start with "Ending session with " and end in ": " plus the reason, so the peer
    // address between them does not matter. Any record of the given kind in the whole log counts.
    bool reasonLogged(const QString &kind, const QString &reason) const
    {
        for (const LoggedRecord &record : loggedRecords(dataFolder())) {
            if (record.kind == kind && record.text.startsWith(QLatin1String("Ending session with "))
                && record.text.endsWith(QLatin1String(": ") + reason))
                return true;
        }
        return false;
    }
};

struct IdleCase {
    const char *name;
    std::vector<QByteArray> lines;
};

TEST_F(Pop3LimitsTest, IdleSessionIsEndedWithoutCommitting)
{
    // With a 300 ms limit the logged reason reads "0.3 s", which is checked at the end.
    applySettings([](Pop3ServerSettings &settings) { settings.idleTimeoutMs = 300; });
    // The idle limit applies in every session state: before USER, between USER and PASS, and after
    // login with a deletion pending.
    const std::vector<IdleCase> cases = {
        {"silent from the start", {}},
        {"waiting for the password", {"USER alice"}},
        {"logged in with a message marked", {"USER alice", "PASS Tr0ub4dor", "DELE 1"}},
    };
    int sessions = 0;
    for (const IdleCase &c : cases) {
        Pop3TestClient client;
        connect(client);
        for (const QByteArray &line : c.lines) {
            client.sendLine(line);
            ASSERT_TRUE(client.reply().startsWith(QLatin1String("+OK"))) << c.name;
        }
        QElapsedTimer idle;
        idle.start();
        EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs)) << c.name;
        // The close must come close to the 300 ms limit and not at once; the check allows 50 ms of
        // slack.
        EXPECT_GE(idle.elapsed(), 250) << c.name;
        // Waits for the n-th disconnect record, since each case adds one more record to the shared
        // log.
        ASSERT_TRUE(waitForDisconnectLogged(++sessions)) << c.name;
        // The lock is released and all three messages remain, so the pending DELE 1 of the third
        // case was not carried out.
        EXPECT_FALSE(alice->MailBox->IsLocked()) << c.name;
        EXPECT_EQ(messageFiles(QStringLiteral("alice")).size(), 3) << c.name;
    }
    EXPECT_TRUE(reasonLogged(QStringLiteral("Warning"), QStringLiteral("no command for 0.3 s")));
}

TEST_F(Pop3LimitsTest, EveryCommandRestartsTheIdleTime)
{
    applySettings([](Pop3ServerSettings &settings) { settings.idleTimeoutMs = 400; });
    Pop3TestClient client;
    connect(client);
    // Eight 150 ms pauses add up to 1200 ms, three times the 400 ms limit, yet no single gap
    // reaches the limit. The session survives only if each NOOP resets the timer.
    for (int i = 0; i < 8; ++i) {
        QThread::msleep(150);
        client.sendLine("NOOP");
        ASSERT_EQ(client.reply(), QStringLiteral("+OK")) << "after " << (i + 1) * 150 << " ms";
    }
}

struct OverlongCase {
    const char *name;
    std::vector<QByteArray> lines;
    std::vector<QString> replies;
    bool serverCloses;
};

TEST_F(Pop3LimitsTest, OverlongLinesAreAnsweredAndAbuseIsDropped)
{
    // With a 16-byte limit the 17-byte line is one byte over, and "USER 12345678901" (16 bytes) is
    // exactly at the limit.
    applySettings([](Pop3ServerSettings &settings) { settings.maxLineBytes = 16; });
    const QByteArray overlong = "NOOP 12345678901X"; // 17 bytes
    const QString tooLong = QStringLiteral("-ERR Line too long");
    std::vector<QByteArray> tenOverlong(10, overlong);
    // Nine overlong lines stay under ten in a row, and the NOOP between the two runs must reset
    // the count so the session stays open.
    std::vector<QByteArray> nineOverlongTwice(9, overlong);
    nineOverlongTwice.push_back("NOOP");
    nineOverlongTwice.insert(nineOverlongTwice.end(), 9, overlong);
    nineOverlongTwice.push_back("NOOP");
    std::vector<QString> nineTooLongTwice(9, tooLong);
    nineTooLongTwice.push_back(QStringLiteral("+OK"));
    nineTooLongTwice.insert(nineTooLongTwice.end(), 9, tooLong);
    nineTooLongTwice.push_back(QStringLiteral("+OK"));
    // Short of the bad-command limit, with a good command between the runs.
    std::vector<QByteArray> unknownCommands(19, "XYZ");
    unknownCommands.push_back("NOOP");
    unknownCommands.insert(unknownCommands.end(), 19, "XYZ");
    unknownCommands.push_back("NOOP");
    std::vector<QString> unknownReplies(19, QStringLiteral("-ERR Unknown command"));
    unknownReplies.push_back(QStringLiteral("+OK"));
    unknownReplies.insert(unknownReplies.end(), 19, QStringLiteral("-ERR Unknown command"));
    unknownReplies.push_back(QStringLiteral("+OK"));

    // The megabyte without a line end counts as one overlong line and is answered once, after its
    // line end arrives.
    const std::vector<OverlongCase> cases = {
        {"one over the limit, then on", {overlong, "NOOP"}, {tooLong, QStringLiteral("+OK")}, false},
        {"exactly the limit", {"USER 12345678901"}, {QStringLiteral("+OK Please enter password")}, false},
        {"a megabyte without line end", {QByteArray(1 << 20, 'x'), "NOOP"}, {tooLong, QStringLiteral("+OK")}, false},
        {"ten in a row", tenOverlong, std::vector<QString>(10, tooLong), true},
        {"nine, a good line, nine", nineOverlongTwice, nineTooLongTwice, false},
        {"nineteen unknown commands, a good one, nineteen", unknownCommands, unknownReplies, false},
    };
    for (const OverlongCase &c : cases) {
        Pop3TestClient client;
        connect(client);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            client.sendLine(c.lines[i]);
            ASSERT_EQ(client.reply(), c.replies[i]) << c.name << ", line " << i;
        }
        QByteArray unread;
        // An open session is given 200 ms to show it is not closing, and the ten-in-a-row case
        // must close within the usual wait. In both cases no byte may follow the last expected
        // reply.
        EXPECT_EQ(client.waitForServerClose(c.serverCloses ? ReplyWaitMs : 200, &unread), c.serverCloses)
            << c.name;
        EXPECT_EQ(unread, QByteArray()) << c.name;
        client.close();
    }
    EXPECT_TRUE(reasonLogged(QStringLiteral("Warning"), QStringLiteral("10 overlong lines in a row")));
}

struct BadRunCase {
    const char *name;
    std::vector<QByteArray> before; // each answered +OK
    std::vector<QByteArray> bad;    // the run, each answered -ERR
};

// Like Dovecot, a client that gets twenty -ERR in a row is told so and dropped; whatever it
// marked is not deleted and its mailbox is free again.
TEST_F(Pop3LimitsTest, TwentyBadCommandsInARowDropTheClient)
{
    applySettings([](Pop3ServerSettings &settings) { settings.maxLineBytes = 16; });
    // Twenty refusals of four kinds: an unknown word, an overlong line, a command before login and
    // PASS without USER. All of them feed the same run counter.
    std::vector<QByteArray> mixed(5, "XYZ");
    mixed.insert(mixed.end(), 5, "NOOP 12345678901X"); // too long
    mixed.insert(mixed.end(), 5, "RETR 1");            // not logged in
    mixed.insert(mixed.end(), 5, "PASS wrong");        // no USER before
    const std::vector<BadRunCase> cases = {
        {"unknown words before login", {}, std::vector<QByteArray>(20, "XYZ")},
        {"out of range after login", {"USER alice", "PASS Tr0ub4dor", "DELE 1"}, std::vector<QByteArray>(20, "RETR 99")},
        {"refusals of every kind", {"NOOP"}, mixed},
    };
    int sessions = 0;
    for (const BadRunCase &c : cases) {
        Pop3TestClient client;
        connect(client);
        for (const QByteArray &line : c.before) {
            client.sendLine(line);
            ASSERT_TRUE(client.reply().startsWith(QLatin1String("+OK"))) << c.name;
        }
        for (size_t i = 0; i < c.bad.size(); ++i) {
            client.sendLine(c.bad[i]);
            ASSERT_TRUE(client.reply().startsWith(QLatin1String("-ERR "))) << c.name << ", line " << i;
        }
        // After the twentieth -ERR the server sends one more line announcing the drop, then closes
        // with nothing after it.
        EXPECT_EQ(client.reply(), QStringLiteral("-ERR Too many bad commands")) << c.name;
        QByteArray unread;
        EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs, &unread)) << c.name;
        EXPECT_EQ(unread, QByteArray()) << c.name;
        ASSERT_TRUE(waitForDisconnectLogged(++sessions)) << c.name;
        EXPECT_FALSE(alice->MailBox->IsLocked()) << c.name;
        // In the second case DELE 1 was marked before the run, and all three files remain because
        // the drop does not commit it.
        EXPECT_EQ(messageFiles(QStringLiteral("alice")).size(), 3) << c.name;
    }
    EXPECT_TRUE(reasonLogged(QStringLiteral("Warning"), QStringLiteral("20 bad commands in a row")));
}

TEST_F(Pop3LimitsTest, ConnectionOverTheCapIsRefused)
{
    // With a cap of two, the third connection is still accepted at TCP level but gets a refusal
    // instead of the greeting and is closed. Exactly one refusal record must be logged for it.
    applySettings([](Pop3ServerSettings &settings) { settings.maxConnections = 2; });
    Pop3TestClient first;
    Pop3TestClient second;
    connect(first);
    connect(second);

    Pop3TestClient third;
    ASSERT_TRUE(third.connectTo(port()));
    EXPECT_EQ(third.reply(), QStringLiteral("-ERR Too many connections"));
    EXPECT_TRUE(third.waitForServerClose(ReplyWaitMs));
    EXPECT_TRUE(loggedTexts(dataFolder())
                    .filter(QRegularExpression(QStringLiteral("^Refused connection from 127\\.0\\.0\\.1:\\d+: ")))
                    .size() == 1);

    first.sendLine("QUIT");
    ASSERT_EQ(first.reply(), QStringLiteral("+OK Dozi Vuvizo signed off"));
    ASSERT_TRUE(waitForDisconnectLogged());
    // The ended connection's place is free again once its thread has gone.
    EXPECT_TRUE(waitUntil([&] {
        Pop3TestClient fourth;
        return fourth.connectTo(port()) && fourth.reply() == ServerGreeting;
    }));
    // The surviving session is unaffected by the refusal and by the other session's end.
    second.sendLine("NOOP");
    EXPECT_EQ(second.reply(), QStringLiteral("+OK"));
}

} // namespace
} // namespace proxy::testing
