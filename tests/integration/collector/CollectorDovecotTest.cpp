// The collector against a real Dovecot: what it stores, what it deletes, and that every
// message it could not store stays on the server.
#include "proxy/collector/CollectorTestSupport.h"

#include "integration/support/DovecotServer.h"
#include "platform/net/Pop3Client.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace collectortest;
using testsupport::DovecotServer;

namespace {

// A second account on the same Dovecot, with the same RemotePassword, used when a test needs two
// remote mailboxes.
const QString OtherLogin = QStringLiteral("bob.remote");

// One case of the first test: kept says whether the collector is expected to store the message or
// to reject it. Either way it is expected to be deleted from the server. name is printed when an
// expectation on it fails.
struct Mail {
    const char *name;
    QByteArray bytes; // as delivered into the maildir
    bool kept;
};

// Order matters: the first test pairs raw[i] with mails[i] because Dovecot numbers the messages in
// the order they were added, and later tests pick cases by index (0 plain, 1 and 3 kept, 2
// black-listed, 6 folded). The last case has a 100 KiB header line and a 300 KiB body line.
const Mail mails[] = {
    {"PlainWithDotLines", "From: Bob <bob@example.net>\nSubject: minutes\n\n.first dot line\n..two dots\n.\nend\n", true},
    {"FriendBeatsBlackListAndCategory", "From: Cheap Pills <pal@example.com>\nSubject: lottery\n\nhi\n", true},
    {"BlackListMatchesTheDisplayName", "From: Cheap Pills <x@example.org>\nSubject: hello\n\nbuy\n", false},
    {"BlackListComparesCase", "From: SPAMMER@EXAMPLE.COM\nSubject: hello\n\nnot caught\n", true},
    {"BlackListedAddress", "From: Cheap <spammer@example.com>\nSubject: hello\n\nbuy\n", false},
    {"CategoryCatches", "From: luck@example.biz\nSubject: You won the LOTTERY\n\nclaim\n", false},
    {"FoldedHeaderAndEightBitBody", "From: Zoe <zoe@example.net>\nSubject: long\n subject folded\n\nGr\xc3\xbc\xc3\x9f" "e\n", true},
    {"NoLineEndAtTheEnd", "From: ann@example.net\nSubject: x\n\nno line end", true},
    {"LinesBeyond64KiB", "From: ann@example.net\nX-Trace: " + QByteArray(100 * 1024, 'h') + "\nSubject: long\n\n"
                             + QByteArray(300 * 1024, 'b') + "\nend\n", true},
};

// The ^ anchor counts only lines that begin with "Error: ", not lines that mention an error
// further on.
QStringList errorLines(const QStringList &log)
{
    return log.filter(QRegularExpression(QStringLiteral("^Error: ")));
}

class CollectorDovecotTest : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        // When the fixture's SetUp failed fatally, this returns before writing filter tables or
        // starting a server on top of a broken fixture.
        if (HasFatalFailure())
            return;
        settings.remoteTimeoutMs = 20000;
        {
            // Changed by the desktop after the proxy opened the files: read again before a run.
            filter::FilterTables desktop(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
            desktop.open();
            // The name is stored with spaces around it, and the mails expect it to still catch the
            // display name "Cheap Pills" of mails[2].
            desktop.blackList.append({{QStringLiteral("name"), QStringLiteral(" Cheap Pills ")}});
            // The inner block destroys the desktop's tables before Dovecot is started.
            desktop.post(desktop.blackList);
        }
        // Two accounts that share RemotePassword: RemoteLogin, which holds the test mails, and
        // OtherLogin.
        dovecot = std::make_unique<DovecotServer>(
            DovecotServer::Options{{{RemoteLogin, RemotePassword}, {OtherLogin, RemotePassword}}});
    }

    // Every message now on the server as RETR sends it, each line with CR LF, dot-stuffing
    // kept: what a message file must hold. Deletes nothing.
    QList<QByteArray> retrievedRaw(const QString &login) const
    {
        net::Pop3Client client;
        client.connectToServer(dovecot->host(), dovecot->pop3Port());
        client.login(login, RemotePassword);
        QList<QByteArray> messages;
        // POP3 numbers messages from 1, so the loop runs from 1 to count inclusive.
        const qint64 count = client.stat().count;
        for (int number = 1; number <= count; ++number) {
            QByteArray message;
            // retr returns lines without their ends, so CR LF is appended to each line, the last
            // one included.
            for (const QByteArray &line : client.retr(number, net::DotStuffing::Keep))
                message += line + "\r\n";
            messages.append(message);
        }
        client.quit();
        return messages;
    }

    // Adds a local user whose single entry points at Dovecot's plain POP3 port. The defaults give
    // the account that holds the test mails, and the arguments allow a wrong password or
    // OtherLogin instead.
    proxy::TLocalUser &userWithEntry(const QString &mailBox, const QString &login = RemoteLogin,
                                     const QString &password = RemotePassword)
    {
        proxy::TLocalUser &user = addUser(mailBox);
        addEntry(user, dovecot->pop3Port(), password).LoginName = login;
        return user;
    }

    // Made in SetUp only after the fixture and the filter tables are ready.
    std::unique_ptr<DovecotServer> dovecot;
};

TEST_F(CollectorDovecotTest, KeepsWhatTheProxysFiltersAcceptByteForByte)
{
    // Dovecot numbers these 1 to 9 in array order, which the index pairing below relies on.
    for (const Mail &mail : mails)
        dovecot->addMessage(RemoteLogin, mail.bytes);
    const QList<QByteArray> raw = retrievedRaw(RemoteLogin);
    // An ASSERT, so that raw[i] below never reads past the end when Dovecot lost a message.
    ASSERT_EQ(raw.size(), std::size(mails));
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (mails[i].kept)
            kept.append(raw[i]);
    }
    // A precondition on the server: each line that begins with a dot arrives with one more dot,
    // e.g. ".first dot line" becomes "..first dot line" and the lone "." becomes "..". The stored
    // files are expected to keep that stuffing.
    ASSERT_TRUE(raw[0].contains("\r\n..first dot line\r\n...two dots\r\n..\r\n")) << "Dovecot stuffs dot lines";
    proxy::TLocalUser &alice = userWithEntry(QStringLiteral("alice"));

    runOnce();

    const QList<QByteArray> files = stored(alice);
    // Both sides are compared as sorted lists, so the server's numbering plays no part in the
    // match.
    EXPECT_EQ(files, sorted(kept));
    for (const Mail &mail : mails)
        EXPECT_EQ(files.contains(raw[&mail - mails]), mail.kept) << mail.name;
    // Rejected messages are deleted just as stored ones are, so the remote account ends empty.
    EXPECT_EQ(dovecot->messageCount(RemoteLogin), 0) << "rejected and stored messages are deleted";
    EXPECT_EQ(errorLines(log()), QStringList());
}

// The bytes Dovecot sends after the status line of RETR 1, up to the terminating line, read
// off the socket without any POP3 client of ours.
QByteArray rawRetrOfFirst(const DovecotServer &dovecot, const QString &login)
{
    QTcpSocket socket;
    socket.connectToHost(dovecot.host(), dovecot.pop3Port());
    // On a failed connect this returns an empty array, which the caller's ASSERT then reports.
    if (!socket.waitForConnected(10000))
        return {};
    // USER, PASS and RETR 1 are sent in one write, without waiting for each reply.
    socket.write("USER " + login.toUtf8() + "\r\nPASS " + RemotePassword.toUtf8() + "\r\nRETR 1\r\n");
    QByteArray received;
    // The PASS reply directly followed by the start of the RETR reply, which marks where the RETR
    // status line begins.
    const QByteArray retrStatus = "+OK Logged in.\r\n+OK ";
    // A message line "." travels as "..", so "\r\n.\r\n" can end the buffer only at the real
    // terminator. The loop also stops after 10 s without data.
    while (!received.endsWith("\r\n.\r\n") && socket.waitForReadyRead(10000))
        received += socket.readAll();
    socket.write("QUIT\r\n");
    socket.waitForBytesWritten(1000);
    const qsizetype status = received.indexOf(retrStatus);
    if (status < 0 || !received.endsWith("\r\n.\r\n"))
        return {};
    // The message starts 2 bytes past the CR LF that ends the RETR status line.
    const qsizetype body = received.indexOf("\r\n", status + retrStatus.size()) + 2;
    // Dropping 3 bytes removes ".\r\n" and keeps the CR LF of the last message line, e.g.
    // "end\r\n.\r\n" yields "...end\r\n". Dot-stuffing stays in the result.
    return received.mid(body, received.size() - body - 3);
}

// Dovecot hands a lone CR inside a line on unchanged; so must the collector, or a
// quoted-printable soft break after it, or a signature over the body, breaks.
TEST_F(CollectorDovecotTest, LoneCrInsideLinesIsStoredAsDovecotSendsIt)
{
    // Lone CRs sit inside the Subject line and inside body lines, and one line starts with a dot
    // followed by a CR.
    dovecot->addMessage(RemoteLogin, "From: ann@example.net\nSubject: odd\rbytes\n\nprice=\r\nsoft\rbreak=\n\r\n.\rdot\n");
    const QByteArray raw = rawRetrOfFirst(*dovecot, RemoteLogin);
    // A precondition on Dovecot: the lone CRs arrive untouched. On failure the received bytes are
    // printed.
    ASSERT_TRUE(raw.contains("odd\rbytes\r\n") && raw.contains("soft\rbreak")) << raw.toStdString();
    proxy::TLocalUser &alice = userWithEntry(QStringLiteral("alice"));

    runOnce();

    // The stored file must equal the socket bytes exactly, dot-stuffing included.
    EXPECT_EQ(stored(alice), QList<QByteArray>{raw});
    EXPECT_EQ(dovecot->messageCount(RemoteLogin), 0);
}

TEST_F(CollectorDovecotTest, WrongPasswordLogsDovecotsTextAndTheNextEntryIsFetched)
{
    dovecot->addMessage(RemoteLogin, mails[0].bytes);
    dovecot->addMessage(OtherLogin, mails[1].bytes);
    // Taken before the run, because the run deletes the message.
    const QList<QByteArray> otherRaw = retrievedRaw(OtherLogin);
    // The first entry has a wrong password; the second entry, added next, uses OtherLogin with the
    // right one.
    proxy::TLocalUser &alice = userWithEntry(QStringLiteral("alice"), RemoteLogin, QStringLiteral("not it"));
    addEntry(alice, dovecot->pop3Port()).LoginName = OtherLogin;

    runOnce();

    EXPECT_EQ(stored(alice), otherRaw);
    // The refused account's message stays on the server.
    EXPECT_EQ(dovecot->messageCount(RemoteLogin), 1);
    EXPECT_EQ(dovecot->messageCount(OtherLogin), 0);
    const QStringList lines = log();
    const qsizetype refused = lines.indexOf(QStringLiteral("Error: [AUTH] Authentication failed."));
    // indexOf gives -1 when the line is missing. Requiring at least 1 also makes lines[refused -
    // 1] valid.
    ASSERT_GE(refused, 1);
    // The refusal comes directly after the failed entry's connect line and directly before the
    // next entry's connect line, so the run moves on to the next entry.
    EXPECT_EQ(lines[refused - 1],
              QStringLiteral("Info: connecting to pop3://alice.remote@127.0.0.1:%1...").arg(dovecot->pop3Port()));
    ASSERT_LT(refused + 1, lines.size());
    EXPECT_EQ(lines[refused + 1],
              QStringLiteral("Info: connecting to pop3://bob.remote@127.0.0.1:%1...").arg(dovecot->pop3Port()));
    // The refusal is the only error of the run.
    EXPECT_EQ(errorLines(lines).size(), 1);
}

TEST_F(CollectorDovecotTest, LockedMailBoxLeavesEveryMessageOnTheServer)
{
    dovecot->addMessage(RemoteLogin, mails[0].bytes);
    dovecot->addMessage(RemoteLogin, mails[2].bytes);
    dovecot->addMessage(RemoteLogin, mails[3].bytes);
    proxy::TLocalUser &alice = userWithEntry(QStringLiteral("alice"));
    // The lock stands in for a logged-in local mail client. The ASSERT makes sure the run really
    // meets a locked mailbox.
    ASSERT_TRUE(alice.MailBox->Lock(0)) << "a local mail client is logged in";

    runOnce();

    EXPECT_TRUE(stored(alice).isEmpty());
    // mails[2] is black-listed and needs no mailbox, so only message 2 is deleted; messages 1 and
    // 3 stay.
    EXPECT_EQ(dovecot->messageCount(RemoteLogin), 2) << "only the black-listed message is deleted";
    // The errors name the server numbers of this session, 1 and 3, in order.
    EXPECT_EQ(errorLines(log()),
              (QStringList{QStringLiteral("Error: error message 1 to <alice> mailbox: can't lock mailbox"),
                           QStringLiteral("Error: error message 3 to <alice> mailbox: can't lock mailbox")}));
    alice.MailBox->Unlock();
    // In the new session the two remaining messages are numbered 1 and 2 again.
    runOnce();
    EXPECT_EQ(stored(alice).size(), 2) << "the next run collects them";
    EXPECT_EQ(dovecot->messageCount(RemoteLogin), 0);
}

TEST_F(CollectorDovecotTest, TwoUsersOfOneRemoteAccountTheFirstEmptiesIt)
{
    dovecot->addMessage(RemoteLogin, mails[0].bytes);
    // mails[6] carries a folded header and eight-bit bytes in its body.
    dovecot->addMessage(RemoteLogin, mails[6].bytes);
    const QList<QByteArray> raw = retrievedRaw(RemoteLogin);
    proxy::TLocalUser &alice = userWithEntry(QStringLiteral("alice"));
    // bob's entry points at the same remote account as alice's.
    proxy::TLocalUser &bob = userWithEntry(QStringLiteral("bob"));

    runOnce();

    // The entry fetched first takes both messages.
    EXPECT_EQ(stored(alice), sorted(raw));
    EXPECT_TRUE(stored(bob).isEmpty());
    // The entry fetched later finds the account empty and logs "0 messages on server" without any
    // error.
    EXPECT_TRUE(log().contains(QStringLiteral("Info: 0 messages on server")));
    EXPECT_EQ(dovecot->messageCount(RemoteLogin), 0);
}

// The mailbox folder on a file system of a few pages, so that storing runs out of room.
class CollectorFullDiskTest : public CollectorDovecotTest {
protected:
    // Six messages of 300 lines, each line at least 48 bytes, come to more than 86400 bytes, more
    // than the 64k tmpfs holds.
    static constexpr int MessageCount = 6;
    static constexpr int BodyLines = 300; // about 24 KiB per message

    // Unmounts only when a mount succeeded, so a skipped test runs no umount; the exit status of
    // umount is not checked.
    void TearDown() override
    {
        if (!m_mountPoint.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
    }

    // Mounts a tiny tmpfs over the folder; false when the system does not permit it.
    bool mountTinyFileSystem(const QString &folder)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder});
        // A timeout, a crash or a nonzero exit all count as failure, and the error output is kept
        // for the skip message.
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            m_mountError = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return false;
        }
        // Set only on success, and TearDown reads it.
        m_mountPoint = folder;
        return true;
    }

    // Empty unless the mount succeeded.
    QString m_mountPoint;
    // The mount's error output, shown when the test is skipped.
    QString m_mountError;
};

TEST_F(CollectorFullDiskTest, MessagesThatDoNotFitStayOnTheServer)
{
    proxy::TLocalUser &alice = userWithEntry(QStringLiteral("alice"));
    // Mounting over the folder hides whatever it held before; without permission to mount, the
    // test is skipped instead of failing.
    if (!mountTinyFileSystem(folderOf(alice)))
        GTEST_SKIP() << "cannot mount a small tmpfs as the mailbox folder (needs root): "
                     << m_mountError.toStdString();
    for (int i = 0; i < MessageCount; ++i) {
        // Each message carries its own number, so the sorted comparison below can tell the
        // messages apart.
        QByteArray bytes = "From: bob@example.net\nSubject: part " + QByteArray::number(i) + "\n\n";
        for (int line = 0; line < BodyLines; ++line)
            bytes += "a line of text to fill the small disk, number " + QByteArray::number(line) + "\n";
        dovecot->addMessage(RemoteLogin, bytes);
    }
    // Taken before the run, because the run deletes what it stores.
    const QList<QByteArray> raw = retrievedRaw(RemoteLogin);

    runOnce();

    const QList<QByteArray> files = stored(alice);
    const QList<QByteArray> left = retrievedRaw(RemoteLogin);
    EXPECT_GE(left.size(), 1) << "the disk was expected to fill up";
    // Each message must be found exactly once and whole, either among the stored files or still on
    // the server: none lost, none duplicated, none cut short.
    EXPECT_EQ(sorted(files + left), sorted(raw)) << "each message is whole in the mailbox or still on the server";
    // QDir::Hidden also lists dot-files, so a temporary file whose name starts with a dot is
    // caught too.
    EXPECT_EQ(QDir(folderOf(alice)).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
              QStringList()) << "no half-written file is left";
    const QStringList errors = errorLines(log());
    // One error line is expected for each message left on the server.
    EXPECT_EQ(errors.size(), left.size());
    for (const QString &line : errors)
        EXPECT_TRUE(line.contains(QStringLiteral("to <alice> mailbox: "))) << line.toStdString();
}

} // namespace
