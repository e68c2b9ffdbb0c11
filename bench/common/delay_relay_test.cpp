/*
 * Checks the delay relay against a scripted server: the first test times one greeting and one
 * round trip through a 40 ms relay, and the second has the relay drop a capability line both when
 * the server sends it alone and when it sits inside a larger write. Each test reads the exact byte
 * count it expects and compares the text, then closes the client and expects the server's finish()
 * to report an empty list.
 */
#include "bench/common/DelayRelay.h"

#include "ScriptedServer.h"
#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

// The timing checks expect at least this much for one direction and twice it for a round trip.
constexpr int DelayMsecs = 40;
constexpr int WaitMsecs = 5000;

// Reads from the socket until it holds `bytes` or the wait ends.
QByteArray readUpTo(QTcpSocket &socket, qsizetype bytes)
{
    // Buffered bytes are taken without waiting, and it blocks only when none are buffered; a
    // timeout returns what was read so far, which may be short, and readAll can also take more
    // than `bytes`.
    QByteArray read;
    while (read.size() < bytes && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(WaitMsecs)))
        read += socket.readAll();
    return read;
}

struct Connected {
    explicit Connected(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // EXPECT rather than ASSERT, so a failed connect is reported and the test goes on to fail
        // in the reads.
        EXPECT_TRUE(socket.waitForConnected(WaitMsecs));
    }
    QByteArray receive(qsizetype bytes) { return readUpTo(socket, bytes); }
    void send(const QByteArray &line)
    {
        socket.write(line);
        // No event loop runs in these tests, so waiting here is what pushes the written bytes out
        // to the relay.
        socket.waitForBytesWritten(WaitMsecs);
    }
    QTcpSocket socket;
};

TEST(DelayRelayTest, EachDirectionArrivesInOrderAndDelayed)
{
    nettest::ScriptedServer server({"S: +OK hello", "C: CAPA", "S: +OK", "S: TOP", "S: .", "C: QUIT", "S: +OK bye"});
    bench::DelayRelay relay({server.port(), DelayMsecs, {}});
    Connected client(relay.port());
    QElapsedTimer sinceConnected;
    sinceConnected.start();
    // sizeof counts the literal's terminating NUL, hence the minus one: "+OK hello\r\n" has 11
    // characters and sizeof gives 12.
    EXPECT_EQ(client.receive(sizeof("+OK hello\r\n") - 1), QByteArray("+OK hello\r\n"));
    // The greeting crosses the relay once, server to client, so at least one delay of 40 ms.
    EXPECT_GE(sinceConnected.elapsed(), DelayMsecs);

    QElapsedTimer roundTrip;
    roundTrip.start();
    client.send("CAPA\r\n");
    EXPECT_EQ(client.receive(sizeof("+OK\r\nTOP\r\n.\r\n") - 1), QByteArray("+OK\r\nTOP\r\n.\r\n"));
    // CAPA goes out through the relay and the reply comes back through it, so at least 2 × 40 = 80
    // ms.
    EXPECT_GE(roundTrip.elapsed(), 2 * DelayMsecs);
    client.send("QUIT\r\n");
    EXPECT_EQ(client.receive(sizeof("+OK bye\r\n") - 1), QByteArray("+OK bye\r\n"));
    client.socket.close();
    EXPECT_EQ(server.finish(), QStringList());
}

// A line the server sends in a write of its own, or inside a larger one, is dropped each time.
TEST(DelayRelayTest, DropsEveryLineThatEqualsTheOneGiven)
{
    nettest::ScriptedServer server({"S: +OK", "C: CAPA", "S: +OK", "S: PIPELINING", "S: .", "C: CAPA",
                                    "R: +OK\r\nPIPELINING\r\nTOP\r\nPIPELINING\r\n.\r\n", "C: QUIT", "S: +OK bye"});
    // A 1 ms delay keeps this test quick, and the dropped line is given without its CR LF.
    bench::DelayRelay relay({server.port(), 1, "PIPELINING"});
    Connected client(relay.port());
    EXPECT_EQ(client.receive(sizeof("+OK\r\n") - 1), QByteArray("+OK\r\n"));
    client.send("CAPA\r\n");
    // The PIPELINING line sent on its own is gone, so only "+OK" and "." arrive.
    EXPECT_EQ(client.receive(sizeof("+OK\r\n.\r\n") - 1), QByteArray("+OK\r\n.\r\n"));
    client.send("CAPA\r\n");
    // The R: step sends the whole reply as one write; both PIPELINING lines inside it are removed
    // while TOP between them stays.
    EXPECT_EQ(client.receive(sizeof("+OK\r\nTOP\r\n.\r\n") - 1), QByteArray("+OK\r\nTOP\r\n.\r\n"));
    client.send("QUIT\r\n");
    EXPECT_EQ(client.receive(sizeof("+OK bye\r\n") - 1), QByteArray("+OK bye\r\n"));
    client.socket.close();
    EXPECT_EQ(server.finish(), QStringList());
}

} // namespace
