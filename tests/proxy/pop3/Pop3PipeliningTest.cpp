/*
 * Sends POP3 commands in batches without waiting for replies, then compares everything the server
 * returns until it closes. answersTo writes the given byte chunks and then collects the whole
 * output. With it, a test can check that replies come back complete and in order however the batch
 * is cut into writes, and that the line limit and the overlong-line count apply to each line
 * inside a batch. A separate test shows that large replies reach a slow reader whole. The first
 * test restores the deleted message file after each cut, because QUIT commits DELE 1.
 */
#include "Pop3TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <vector>

namespace proxy::testing {
namespace {

// A client that sends many commands at once and reads the answers afterwards (RFC 2449).
class Pop3PipeliningTest : public Pop3ServerFixture {
protected:
    // Everything the server sends after the greeting until it closes.
    QByteArray answersTo(const std::vector<QByteArray> &writes)
    {
        Pop3TestClient client;
        EXPECT_TRUE(client.connectTo(port()));
        EXPECT_EQ(client.reply(), ServerGreeting);
        for (const QByteArray &bytes : writes)
            client.sendRaw(bytes);
        QByteArray answers;
        // The server's close marks the end of the output, and everything received up to then is
        // returned for comparison.
        EXPECT_TRUE(client.waitForServerClose(ReplyWaitMs, &answers));
        return answers;
    }
};

// Login, STAT, LIST, RETR 1, DELE 1 and QUIT, which deletes message 1 when it commits.
const QByteArray Batch = "USER alice\r\nPASS Tr0ub4dor\r\nSTAT\r\nLIST\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n";

TEST_F(Pop3PipeliningTest, BatchIsAnsweredInOrderHoweverItIsCut)
{
    const QByteArray size = QByteArray::number(messageSize());
    const QByteArray total = QByteArray::number(3 * messageSize());
    struct Cut {
        std::string name;
        std::vector<QByteArray> writes;
    };
    // The cuts are the whole batch at once, one byte per write, and two writes split at 1, 8, 15
    // and on, so splits land inside words, in line ends and between CR and LF.
    std::vector<Cut> cuts = {{"one write", {Batch}}, {"byte by byte", {}}};
    for (char byte : Batch)
        cuts[1].writes.push_back(QByteArray(1, byte));
    for (qsizetype at = 1; at < Batch.size(); at += 7)
        cuts.push_back({"two writes cut at " + std::to_string(at), {Batch.left(at), Batch.mid(at)}});

    for (const Cut &cut : cuts) {
        SCOPED_TRACE(cut.name);
        // Looked up anew for each cut, so the expected RETR body is the file's current bytes.
        const QString first = QDir(mailBoxFolder(QStringLiteral("alice"))).filePath(listingOrder(QStringLiteral("alice")).at(0));
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray message = file.readAll();
        file.close();
        // The STAT reply and LIST's first line have the same text, hence the two identical lines
        // in a row. The RETR body follows its status verbatim, then the "." terminator.
        const QByteArray expected = "+OK Please enter password\r\n+OK alice has 3 messages (" + total + "b)\r\n+OK 3 "
            + total + "\r\n+OK 3 " + total + "\r\n1 " + size + "\r\n2 " + size + "\r\n3 " + size + "\r\n.\r\n+OK "
            + size + " octets\r\n" + message + ".\r\n+OK Message 1 has been deleted\r\n+OK Dozi Vuvizo signed off\r\n";
        EXPECT_EQ(answersTo(cut.writes), expected);
        // QUIT must have committed the deletion by the time the close was seen.
        ASSERT_FALSE(QFile::exists(first)) << "QUIT did not delete message 1";
        // Put the message back for the next cut.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile is destroyed at the end of each iteration, which closes it and writes the
        // restored message out before the next cut.
        file.write(message);
    }
}

struct AbuseCase {
    const char *name;
    QByteArray batch;
    QByteArray answers; // until the server closes
};

// The overlong-line count and the line limit hold for lines that arrive together.
TEST_F(Pop3PipeliningTest, LineLimitAndAbuseCountHoldInABatch)
{
    applySettings([](Pop3ServerSettings &settings) { settings.maxLineBytes = 16; });
    // 17 bytes of content plus CR LF, one byte over the 16-byte limit.
    const QByteArray overlong = "NOOP 12345678901X\r\n";
    const QByteArray tooLong = "-ERR Line too long\r\n";
    // In the first case the tenth overlong line ends the session, so neither the queued NOOP nor
    // QUIT is answered. The NOOP in the second case resets the count. The third case shows an
    // unknown command and an overlong line answered in turn with the rest of the batch.
    const std::vector<AbuseCase> cases = {
        {"ten overlong lines end the session before the next command",
         overlong.repeated(10) + "NOOP\r\nQUIT\r\n", tooLong.repeated(10)},
        {"nine, a good line, nine, then QUIT",
         overlong.repeated(9) + "NOOP\r\n" + overlong.repeated(9) + "QUIT\r\n",
         tooLong.repeated(9) + "+OK\r\n" + tooLong.repeated(9) + "+OK Dozi Vuvizo signed off\r\n"},
        {"unknown commands in between", "XYZ\r\n" + overlong + "NOOP\r\nQUIT\r\n",
         "-ERR Unknown command\r\n" + tooLong + "+OK\r\n+OK Dozi Vuvizo signed off\r\n"},
    };
    for (const AbuseCase &c : cases)
        EXPECT_EQ(answersTo({c.batch}), c.answers) << c.name;
}

// A client that asks for a large message many times and reads slowly gets every byte, in
// order; the server waits for it rather than buffering the replies.
TEST_F(Pop3PipeliningTest, LargeRepliesReachASlowReaderWhole)
{
    QByteArray large = "Subject: large\r\n\r\n";
    // Grown to at least 3 MiB, which makes 12 MiB over the four copies.
    while (large.size() < 3 * 1024 * 1024)
        large += "A line of a large message, long enough to fill it quickly.\r\n";
    // This user has no password, and the batch sends PASS with nothing after it.
    const TLocalUser *dave = addUser(QStringLiteral("dave"), QString(), QString());
    QFile file(QDir(mailBoxFolder(QStringLiteral("dave"))).filePath(QStringLiteral("mf0000000001.msg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(large);
    file.close();

    Pop3TestClient client;
    ASSERT_TRUE(client.connectTo(port()));
    ASSERT_EQ(client.reply(), ServerGreeting);
    // One write queues four RETR commands and a NOOP behind the login.
    client.sendRaw("USER dave\r\nPASS\r\n" + QByteArray("RETR 1\r\n").repeated(4) + "NOOP\r\n");
    ASSERT_EQ(client.reply(), QStringLiteral("+OK Please enter password"));
    ASSERT_EQ(client.reply(), QStringLiteral("+OK dave has 1 messages (%1b)").arg(large.size()));
    QThread::msleep(500); // the server is blocked in the first reply meanwhile
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(client.reply(), QStringLiteral("+OK %1 octets").arg(large.size())) << "copy " << i;
        QByteArray received;
        // Each copy is the message plus the 3-byte ".\r\n" terminator. Reading line by line until
        // that many bytes have arrived keeps the copies apart.
        while (received.size() < large.size() + 3) {
            const std::optional<QByteArray> line = client.readLine();
            ASSERT_TRUE(line.has_value()) << "copy " << i << " ended after " << received.size() << " bytes";
            received += *line;
        }
        ASSERT_EQ(received, large + ".\r\n") << "copy " << i;
    }
    EXPECT_EQ(client.reply(), QStringLiteral("+OK"));
    // The session is still open after the NOOP reply, so its mailbox stays locked.
    EXPECT_TRUE(dave->MailBox->IsLocked());
}

} // namespace
} // namespace proxy::testing
