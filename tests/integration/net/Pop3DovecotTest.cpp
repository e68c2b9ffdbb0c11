/*
 * Runs net::Pop3Client against a real Dovecot that is started fresh for each test, covering the
 * greeting, refused logins, STAT, LIST, UIDL, RETR, TOP, a missing message and the ways a session
 * can end. The base fixture starts the server with a single account and offers connect and logIn;
 * the parameterized suites for logins, transfers and endings derive from it and print each case by
 * its name. RETR and TOP give lines without their line ends, so joined rejoins them with CR LF
 * before they are compared with byte strings, in both DotStuffing modes. Deletions are checked
 * from a second session opened after the first has ended, and against the messages the server
 * object reports.
 */
#include "platform/net/Pop3Client.h"

#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace net;
using testsupport::DovecotServer;

namespace {

const QString Alice = QStringLiteral("alice");
const QString AlicePassword = QStringLiteral("wonder land");

// A CR LF follows every line, the last one included, so a message whose last line had no end comes
// back with one; an empty list gives an empty array.
QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// A fresh Dovecot per test: deletions of one test must not show in another.
class Pop3DovecotTest : public ::testing::Test {
protected:
    void SetUp() override { m_server = std::make_unique<DovecotServer>(DovecotServer::Options{{{Alice, AlicePassword}}}); }

    // Only connects; the refusal tests log in themselves.
    void connect(Pop3Client &client) const { client.connectToServer(m_server->host(), m_server->pop3Port()); }

    void logIn(Pop3Client &client) const
    {
        connect(client);
        client.login(Alice, AlicePassword);
    }

    std::unique_ptr<DovecotServer> m_server;
};

TEST_F(Pop3DovecotTest, LogsInAndKeepsTheGreeting)
{
    Pop3Client client;
    logIn(client);
    EXPECT_EQ(client.greeting(), "+OK Dovecot (Debian) ready.");
    EXPECT_EQ(client.lastReply(), "+OK Logged in.");
}

struct LoginCase {
    const char *name;
    QString user;
    QString password;
};

void PrintTo(const LoginCase &c, std::ostream *out)
{
    *out << c.name;
}

// All four refusals are expected to give the same Dovecot text: a wrong password, the right one in
// other case, an unknown user and an empty password.
const LoginCase refusedLogins[] = {
    {"WrongPassword", Alice, QStringLiteral("wonder")},
    {"PasswordInOtherCase", Alice, QStringLiteral("Wonder Land")},
    {"UnknownUser", QStringLiteral("mallory"), AlicePassword},
    {"EmptyPassword", Alice, QString()},
};

class Pop3DovecotLoginTest : public Pop3DovecotTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(Pop3DovecotLoginTest, RefusalCarriesDovecotsText)
{
    Pop3Client client;
    connect(client);
    try {
        client.login(GetParam().user, GetParam().password);
        // Reached only if login returns without throwing.
        FAIL() << "logged in";
    } catch (const Pop3Error &error) {
        EXPECT_EQ(error.kind(), NetError::Kind::Refused);
        EXPECT_EQ(error.text(), QStringLiteral("[AUTH] Authentication failed."));
        // text() is the reply without "-ERR ", while serverReply() keeps the whole line.
        EXPECT_EQ(error.serverReply(), "-ERR [AUTH] Authentication failed.");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3DovecotLoginTest, ::testing::ValuesIn(refusedLogins),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Pop3DovecotTest, EmptyMailbox)
{
    Pop3Client client;
    logIn(client);
    EXPECT_EQ(client.stat(), (Pop3Stat{0, 0}));
    EXPECT_EQ(client.list(), QList<Pop3MessageSize>());
    EXPECT_EQ(client.uidl(), QList<Pop3MessageUid>());
    client.quit();
}

TEST_F(Pop3DovecotTest, StatListAndUidlDescribeTheMailbox)
{
    const QList<QByteArray> messages = {"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nsecond body\r\n",
                                        "Subject: three\r\n\r\n3\r\n"};
    for (const QByteArray &message : messages)
        m_server->addMessage(Alice, message);
    Pop3Client client;
    logIn(client);

    // Stored with CR LF, the sizes count bytes as sent, e.g. "Subject: one\r\n\r\nfirst\r\n" is 23
    // bytes.
    const qint64 total = messages[0].size() + messages[1].size() + messages[2].size();
    EXPECT_EQ(client.stat(), (Pop3Stat{3, total}));
    EXPECT_EQ(client.list(), (QList<Pop3MessageSize>{{1, messages[0].size()}, {2, messages[1].size()},
                                                     {3, messages[2].size()}}));
    EXPECT_EQ(client.list(2), messages[1].size());
    const QList<Pop3MessageUid> uids = client.uidl();
    ASSERT_EQ(uids.size(), 3);
    // A single-message UIDL must agree with the third entry of the full listing.
    EXPECT_EQ(client.uidl(3), uids[2].uid);
    EXPECT_NE(uids[0].uid, uids[1].uid);
    client.quit();
}

struct TransferCase {
    const char *name;
    // Written into the maildir as is.
    QByteArray stored;     // the file in the maildir
    QByteArray raw;        // RETR lines kept as received, each followed by CR LF
    QByteArray unstuffed;  // RETR lines with the stuffing removed, each followed by CR LF
};

void PrintTo(const TransferCase &c, std::ostream *out)
{
    *out << c.name;
}

// Dovecot sends every line end as CR LF and ends a last line that has none.
const TransferCase transferCases[] = {
    {"DotLinesWithCrLf",
     "Subject: dots\r\n\r\n.leading\r\n..two\r\n.\r\nmiddle . line\r\n...\r\n",
     "Subject: dots\r\n\r\n..leading\r\n...two\r\n..\r\nmiddle . line\r\n....\r\n",
     "Subject: dots\r\n\r\n.leading\r\n..two\r\n.\r\nmiddle . line\r\n...\r\n"},
    {"BareLfLineEnds", "Subject: lf\n\n.dot\nx\n", "Subject: lf\r\n\r\n..dot\r\nx\r\n", "Subject: lf\r\n\r\n.dot\r\nx\r\n"},
    {"NoLineEndAtTheEnd", "Subject: end\r\n\r\nlast", "Subject: end\r\n\r\nlast\r\n", "Subject: end\r\n\r\nlast\r\n"},
    {"LastLineADot", "Subject: end\r\n\r\n.", "Subject: end\r\n\r\n..\r\n", "Subject: end\r\n\r\n.\r\n"},
};

class Pop3DovecotTransferTest : public Pop3DovecotTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(Pop3DovecotTransferTest, RetrGivesTheMessageByteExact)
{
    // A message in front, so that message 2 is tested, not only the first.
    m_server->addMessage(Alice, "Subject: before\r\n\r\nx\r\n");
    m_server->addMessage(Alice, GetParam().stored);
    Pop3Client client;
    logIn(client);
    EXPECT_EQ(joined(client.retr(2, DotStuffing::Keep)), GetParam().raw);
    EXPECT_EQ(joined(client.retr(2, DotStuffing::Remove)), GetParam().unstuffed);
    client.quit();
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3DovecotTransferTest, ::testing::ValuesIn(transferCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Pop3DovecotTest, LargeMessageComesBackWhole)
{
    QByteArray message = "Subject: large\r\n\r\n";
    // 40000 lines of 63 to 68 bytes each, about 2.6 MB, and every seventh line starts with a dot
    // to exercise unstuffing across a long transfer.
    for (int i = 0; i < 40000; ++i)
        message += (i % 7 == 0 ? "." : "") + QByteArray::number(i) + QByteArray(60, 'x') + "\r\n";
    m_server->addMessage(Alice, message);
    Pop3Client client;
    logIn(client);
    // Remove undoes the stuffing, so the result must equal the stored message.
    EXPECT_EQ(joined(client.retr(1, DotStuffing::Remove)), message);
    client.quit();
}

TEST_F(Pop3DovecotTest, TopGivesTheHeaderAndTheEmptyLine)
{
    m_server->addMessage(Alice, "From: a@example.org\r\nSubject: top\r\n\r\nbody 1\r\n.body 2\r\nbody 3\r\n");
    Pop3Client client;
    logIn(client);
    // With 0 lines, TOP gives the header and the empty line; with 2 it adds two body lines, the
    // second still stuffed as "..body 2" because of Keep.
    EXPECT_EQ(client.top(1, 0, DotStuffing::Keep), (QList<QByteArray>{"From: a@example.org", "Subject: top", ""}));
    EXPECT_EQ(client.top(1, 2, DotStuffing::Keep),
              (QList<QByteArray>{"From: a@example.org", "Subject: top", "", "body 1", "..body 2"}));
    client.quit();
}

TEST_F(Pop3DovecotTest, MissingMessageIsRefusedWithDovecotsText)
{
    Pop3Client client;
    logIn(client);
    try {
        // The mailbox is empty, so message 9 does not exist.
        client.retr(9, DotStuffing::Keep);
        FAIL() << "retrieved a missing message";
    } catch (const Pop3Error &error) {
        EXPECT_EQ(error.kind(), NetError::Kind::Refused);
        EXPECT_EQ(error.text(), QStringLiteral("There's no message 9."));
    }
    // The refusal leaves the session usable.
    EXPECT_NO_THROW(client.noop());
    client.quit();
}

struct EndingCase {
    const char *name;
    // Called after DELE 1 and is expected to leave the client disconnected.
    std::function<void(Pop3Client &)> end;  // after DELE 1
    QList<QByteArray> left;
};

void PrintTo(const EndingCase &c, std::ostream *out)
{
    *out << c.name;
}

// Stored with CR LF, so unstuffed RETR gives the same bytes back.
const QByteArray first = "Subject: first\r\n\r\n1\r\n";
const QByteArray second = "Subject: second\r\n\r\n2\r\n";

// Only QUIT carries out a mark; a broken connection or RSET before QUIT keeps both messages.
const EndingCase endingCases[] = {
    {"QuitCarriesOutTheDeletion", [](Pop3Client &c) { c.quit(); }, {second}},
    {"BrokenConnectionKeepsAll", [](Pop3Client &c) { c.disconnect(); }, {first, second}},
    {"RsetUndoesTheMark",
     [](Pop3Client &c) {
         c.rset();
         c.quit();
     },
     {first, second}},
};

class Pop3DovecotEndingTest : public Pop3DovecotTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(Pop3DovecotEndingTest, DeletionTakesEffectOnlyOnQuit)
{
    m_server->addMessage(Alice, first);
    m_server->addMessage(Alice, second);
    {
        Pop3Client client;
        logIn(client);
        client.dele(1);
        // Within the session, the marked message no longer counts.
        EXPECT_EQ(client.stat().count, 1);
        GetParam().end(client);
        EXPECT_FALSE(client.isConnected());
    }
    // The next session sees what the server kept, once the old one has ended.
    Pop3Client client;
    logIn(client);
    EXPECT_EQ(client.stat().count, GetParam().left.size());
    QList<QByteArray> left;
    // Retrieved unstuffed, so each entry can equal the bytes that were added.
    for (int n = 1; n <= GetParam().left.size(); ++n)
        left.append(joined(client.retr(n, DotStuffing::Remove)));
    EXPECT_EQ(left, GetParam().left);
    client.quit();
    // The server's own view agrees with what POP3 showed.
    EXPECT_EQ(m_server->messages(Alice), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3DovecotEndingTest, ::testing::ValuesIn(endingCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
