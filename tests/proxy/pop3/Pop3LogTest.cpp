/*
 * Checks what a POP3 session writes to the log through TLogger. Each received command line is
 * logged with RECV:, and reply lines sent are logged with XMIT:. Listings are logged line by line,
 * while the message bodies of RETR and TOP are left out. The test also cross-checks the index
 * file, whose fixed-size entries each point at one line of the log file. It confirms that no
 * password text from PASS lines reaches the log, whatever the spelling of the line. sessionRecords
 * skips whatever was logged before the first accepted connection, so each expected list can start
 * there.
 */
#include "Pop3TestSupport.h"

#include "proxy/LogRecord.h"

#include <QFile>

namespace proxy::testing {
namespace {

class Pop3LogTest : public Pop3ServerFixture {
protected:
    // The records from the first "Accepted connection" on.
    std::vector<LoggedRecord> sessionRecords() const
    {
        // If no connection was logged, find_if returns end and the result is empty.
        std::vector<LoggedRecord> records = loggedRecords(dataFolder());
        auto first = std::find_if(records.begin(), records.end(), [](const LoggedRecord &record) {
            return record.text.startsWith(QLatin1String("Accepted connection from "));
        });
        return {first, records.end()};
    }

    QByteArray logFile() const
    {
        QFile file(TLogger::logFilePath(dataFolder()));
        // A log file that cannot be opened reads as empty instead of failing the helper.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(Pop3LogTest, SessionIsLoggedLineByLineWithoutBodies)
{
    Pop3TestClient client;
    ASSERT_EQ(client.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")).left(3),
              QStringLiteral("+OK"));
    // The client's local port is part of the server's peer text, so it is read before the
    // expectations are built.
    const quint16 clientPort = client.localPort();
    for (const QByteArray &command : {QByteArray("LIST"), QByteArray("RETR 1"), QByteArray("TOP 2 1"),
                                      QByteArray("QUIT")}) {
        client.sendLine(command);
        while (true) {
            const QString line = client.reply();
            if (line == QLatin1String(".") || line.startsWith(QLatin1String("+OK Dozi")) || line == "<none>")
                break;
        }
    }
    ASSERT_TRUE(waitForDisconnectLogged());

    const QString peer = QStringLiteral("127.0.0.1:%1").arg(clientPort);
    const QString size = QString::number(messageSize());
    const QString total = QString::number(3 * messageSize());
    // RETR and TOP log only their status line and never the message lines, while LIST logs each
    // listing line and its terminator. PASS appears without its argument.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Info", "Accepted connection from " + peer},
        {"Info", "XMIT:+OK Postwick v1.0 Ready"},
        {"Info", "RECV:USER alice"},
        {"Info", "XMIT:+OK Please enter password"},
        {"Info", "RECV:PASS"},
        {"Info", "XMIT:+OK alice has 3 messages (" + total + "b)"},
        {"Info", "RECV:LIST"},
        {"Info", "XMIT:+OK 3 " + total},
        {"Info", "1 " + size},
        {"Info", "2 " + size},
        {"Info", "3 " + size},
        {"Info", "."},
        {"Info", "RECV:RETR 1"},
        {"Info", "XMIT:+OK " + size + " octets"},
        {"Info", "RECV:TOP 2 1"},
        {"Info", "XMIT:+OK sending TOP"},
        {"Info", "RECV:QUIT"},
        {"Info", "XMIT:+OK Dozi Vuvizo signed off"},
        {"Info", "Ending session with " + peer + ": signed off"},
        {"Info", "Disconnected " + peer},
    };
    const std::vector<LoggedRecord> records = sessionRecords();
    // The count must match exactly, so any extra record, such as a logged body line, fails here.
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].first) << i;
        EXPECT_EQ(records[i].text, expected[i].second) << i;
    }
}

TEST_F(Pop3LogTest, EveryBlockLineHasAnIndexRecordOfItsOwn)
{
    Pop3TestClient client;
    ASSERT_EQ(client.login(port(), QStringLiteral("alice"), QStringLiteral("Tr0ub4dor")).left(3),
              QStringLiteral("+OK"));
    // UIDL answers with a status line, three entries and the terminator. All five lines are read
    // before closing, so all five have been sent and logged.
    client.sendLine("UIDL");
    for (int i = 0; i < 5; ++i)
        client.reply();
    client.close();
    ASSERT_TRUE(waitForDisconnectLogged());

    const QByteArray log = logFile();
    QFile index(TLogger::indexFilePath(dataFolder()));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray entries = index.readAll();
    QList<QByteArray> byIndex;
    // Entries are LogIndexEntryBytes long, and the loop bound ignores a trailing partial entry.
    // Each decoded position and length cuts one slice out of the log file.
    for (qsizetype at = 0; at + LogIndexEntryBytes <= entries.size(); at += LogIndexEntryBytes) {
        const LogIndexEntry entry = decodeLogIndexEntry(entries.mid(at, LogIndexEntryBytes));
        byIndex.append(log.mid(entry.position, entry.length));
    }
    // Splitting on LF leaves an empty item after the final newline, which removeLast drops.
    QList<QByteArray> lines = log.split('\n');
    lines.removeLast();
    ASSERT_EQ(byIndex.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(byIndex.at(i), lines.at(i) + '\n') << i;
    const std::vector<LoggedRecord> records = sessionRecords();
    const auto uidl = std::find_if(records.begin(), records.end(),
                                   [](const LoggedRecord &r) { return r.text == QLatin1String("RECV:UIDL"); });
    // The RECV record and the five reply records after it must all be present before they are
    // indexed.
    ASSERT_GE(records.end() - uidl, 6);
    EXPECT_TRUE(uidl[1].text.startsWith(QLatin1String("XMIT:+OK 3 ")));
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(uidl[i].text.startsWith(QString::number(i - 1) + QLatin1String(" mf"))) << uidl[i].text.toStdString();
    EXPECT_EQ(uidl[5].text, QStringLiteral("."));
}

// passRecords is how many "RECV:PASS" records a case adds; an AUTH line adds none.
struct PasswordCase {
    const char *name;
    std::vector<QByteArray> lines;
    int passRecords;
};

TEST_F(Pop3LogTest, PasswordsNeverReachTheLog)
{
    const std::vector<PasswordCase> cases = {
        {"right password", {"USER alice", "PASS Tr0ub4dor", "QUIT"}, 1},
        {"lower-case command", {"user alice", "pass Tr0ub4dor", "QUIT"}, 1},
        {"wrong password for a user", {"USER alice", "PASS Wr0ngPassw0rd"}, 1},
        {"unknown user, two tries", {"USER nobody", "PASS Wr0ngPassw0rd", "PASS Tr0ub4dor", "QUIT"}, 2},
        {"PASS before USER", {"PASS Tr0ub4dor", "QUIT"}, 1},
        {"PASS after login", {"USER alice", "PASS Tr0ub4dor", "PASS Wr0ngPassw0rd", "QUIT"}, 2},
        {"tab after PASS", {"USER alice", "PASS\tTr0ub4dor", "QUIT"}, 1},
        {"leading blank", {"USER nobody", " PASS Wr0ngPassw0rd", "QUIT"}, 1},
        {"leading tab, lower case", {"USER nobody", "\tpass\tWr0ngPassw0rd", "QUIT"}, 1},
        {"no separator", {"USER nobody", "PASSTr0ub4dor", "QUIT"}, 1},
        {"AUTH line", {"AUTH PLAIN Tr0ub4dor", "QUIT"}, 0},
    };
    // Summed over all cases and compared only after every session has ended, because all cases
    // share one log.
    int passRecords = 0;
    for (const PasswordCase &c : cases) {
        Pop3TestClient client;
        ASSERT_TRUE(client.connectTo(port())) << c.name;
        client.reply();
        for (const QByteArray &line : c.lines) {
            client.sendLine(line);
            client.reply();
        }
        client.close();
        passRecords += c.passRecords;
    }
    // Waits for one disconnect per case, so every PASS line has been logged before the file is
    // read.
    ASSERT_TRUE(waitForDisconnectLogged(int(cases.size())));
    const QByteArray log = logFile();
    EXPECT_FALSE(log.contains("Tr0ub4dor"));
    EXPECT_FALSE(log.contains("Wr0ngPassw0rd"));
    // count() matches whole texts, so this confirms that each variant (tab, leading blank, lower
    // case, no separator) was logged as the bare "RECV:PASS".
    EXPECT_EQ(loggedTexts(dataFolder()).count(QStringLiteral("RECV:PASS")), passRecords);
}

} // namespace
} // namespace proxy::testing
