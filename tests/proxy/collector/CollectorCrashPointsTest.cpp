// A session ended at each step of storing a window, as a crash would end it (no QUIT, the
// record and the mailbox as they were on disk at that step): no message is lost, and the
// next session stores each message once, unless the mail client took a file away while
// its id was still pending.
#include "CollectorTestSupport.h"
#include "FakePop3Server.h"

#include "proxy/CollectorSession.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace collectortest;
using proxy::CollectorStep;

namespace {

constexpr int HamCount = 5;
const QByteArray AddedLine = "X-Added: by hand\r\n";

QByteArray ham(int n)
{
    return "From: Bob <bob@example.net>\r\nSubject: note " + QByteArray::number(n) + "\r\n\r\nbody "
        + QByteArray::number(n) + "\r\n";
}

// Thrown by the step hook: the session ends there without another step.
struct SimulatedCrash : std::runtime_error {
    SimulatedCrash() : std::runtime_error("simulated crash") {}
};

// What happens to the mailbox between the end and the next session.
enum class Meanwhile {
    Nothing,
    ClientTakesAFile,  // a local mail client fetches and deletes one stored file
    AFileChangesSize,  // one file of a recorded name no longer has the recorded size
};

struct CrashPoint {
    const char *name;
    CollectorStep step;
    int occurrence;          // the session ends when the step is reached this many times
    Meanwhile meanwhile;
    int storedByTheCrashed;  // message files the ended session left in the mailbox
};

void PrintTo(const CrashPoint &point, std::ostream *out)
{
    *out << point.name;
}

class CollectorCrashPointsTest : public CollectorFixture, public ::testing::WithParamInterface<CrashPoint> {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        for (int n = 1; n <= HamCount; ++n) {
            server.addMessage(ham(n));
            hams.append(ham(n));
            if (n == 2)
                server.addMessage(Spam);
        }
        alice = &addUser(QStringLiteral("alice"));
        addEntry(*alice, server.port());
    }

    void crashAt(CollectorStep step, int occurrence)
    {
        int seen = 0;
        settings.stepReached = [step, occurrence, &seen](CollectorStep reached) {
            if (reached == step && ++seen == occurrence)
                throw SimulatedCrash();
        };
        runOnce();
        settings.stepReached = nullptr;
        ASSERT_EQ(seen, occurrence) << "the session never reached the step";
    }

    // Every message the filters accept is in the mailbox or still on the server.
    void expectNothingLost() const
    {
        const QList<QByteArray> inBox = stored(*alice);
        const QList<QByteArray> onServer = server.messages();
        for (const QByteArray &message : hams)
            EXPECT_TRUE(inBox.contains(message) || onServer.contains(message)) << message.toStdString();
    }

    // Answers the file's contents before the change.
    QByteArray changeOneFile(Meanwhile change) const
    {
        const QDir box(folderOf(*alice));
        const QStringList files = box.entryList({QStringLiteral("*.msg")}, QDir::Files);
        EXPECT_FALSE(files.isEmpty());
        if (files.isEmpty())
            return {};
        QFile file(box.filePath(files.first()));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray before = file.readAll();
        if (change == Meanwhile::ClientTakesAFile)
            EXPECT_TRUE(file.remove());
        else
            EXPECT_EQ(file.write(AddedLine), AddedLine.size());
        return before;
    }

    FakePop3Server server{RemoteLogin, RemotePassword};
    QList<QByteArray> hams;
    proxy::TLocalUser *alice = nullptr;
};

TEST_P(CollectorCrashPointsTest, NextSessionStoresEachMessageOnce)
{
    const CrashPoint &point = GetParam();
    crashAt(point.step, point.occurrence);
    ASSERT_EQ(server.messages().size(), HamCount + 1) << "the server committed deletions without QUIT";
    ASSERT_EQ(stored(*alice).size(), point.storedByTheCrashed);
    expectNothingLost();
    const bool changed = point.meanwhile != Meanwhile::Nothing;
    const QByteArray changedMessage = changed ? changeOneFile(point.meanwhile) : QByteArray();

    runOnce();

    EXPECT_TRUE(server.messages().isEmpty());
    QList<QByteArray> inBox = stored(*alice);
    inBox.removeIf([](const QByteArray &message) { return message.endsWith(AddedLine); });
    if (changed && point.step == CollectorStep::StoredRecorded) {
        EXPECT_FALSE(inBox.contains(changedMessage)) << "a message recorded as stored was fetched again";
        inBox.append(changedMessage);
    }
    // Pending and gone, or pending and not of its size: not taken for the message, which is
    // fetched again (beside the copy the client took).
    EXPECT_EQ(sorted(inBox), sorted(hams)) << "a message lost or stored twice";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CollectorCrashPointsTest,
    ::testing::Values(
        CrashPoint{"AfterTheFlush", CollectorStep::SpoolsFlushed, 1, Meanwhile::Nothing, 0},
        CrashPoint{"AfterThePendingRecord", CollectorStep::PendingRecorded, 1, Meanwhile::Nothing, 0},
        CrashPoint{"AfterTheFirstName", CollectorStep::MessageNamed, 1, Meanwhile::Nothing, 1},
        CrashPoint{"BeforeTheLastName", CollectorStep::MessageNamed, HamCount - 1, Meanwhile::Nothing, HamCount - 1},
        CrashPoint{"AfterTheFolderFlush", CollectorStep::FolderFlushed, 1, Meanwhile::Nothing, HamCount},
        CrashPoint{"AfterTheStoredRecord", CollectorStep::StoredRecorded, 1, Meanwhile::Nothing, HamCount},
        CrashPoint{"AfterTheFirstDele", CollectorStep::DeleteAnswered, 1, Meanwhile::Nothing, HamCount},
        CrashPoint{"InTheMiddleOfTheDeles", CollectorStep::DeleteAnswered, 4, Meanwhile::Nothing, HamCount},
        CrashPoint{"ClientTookAPendingFile", CollectorStep::FolderFlushed, 1, Meanwhile::ClientTakesAFile, HamCount},
        CrashPoint{"ClientTookAStoredFile", CollectorStep::StoredRecorded, 1, Meanwhile::ClientTakesAFile, HamCount},
        CrashPoint{"PendingFileOfAnotherSize", CollectorStep::FolderFlushed, 1, Meanwhile::AFileChangesSize, HamCount},
        CrashPoint{"StoredFileOfAnotherSize", CollectorStep::StoredRecorded, 1, Meanwhile::AFileChangesSize,
                   HamCount}),
    [](const ::testing::TestParamInfo<CrashPoint> &info) { return std::string(info.param.name); });

// Whatever step a session reaches, the server has not been asked to delete a stored message
// until the record holds it as stored.
TEST_F(CollectorFixture, NoDeleBeforeTheStoredRecord)
{
    FakePop3Server server(RemoteLogin, RemotePassword);
    for (int n = 1; n <= HamCount; ++n)
        server.addMessage(ham(n));
    addEntry(addUser(QStringLiteral("alice")), server.port());
    QList<CollectorStep> stepsBeforeADele;
    settings.stepReached = [&](CollectorStep step) {
        const QList<QByteArray> commands = server.commands();
        if (std::none_of(commands.cbegin(), commands.cend(), [](const QByteArray &c) { return c.startsWith("DELE"); }))
            stepsBeforeADele.append(step);
    };

    runOnce();

    QList<CollectorStep> expected{CollectorStep::SpoolsFlushed, CollectorStep::PendingRecorded};
    for (int n = 1; n <= HamCount; ++n)
        expected.append(CollectorStep::MessageNamed);
    expected += {CollectorStep::FolderFlushed, CollectorStep::StoredRecorded};
    EXPECT_EQ(stepsBeforeADele, expected);
    EXPECT_TRUE(server.messages().isEmpty());
}

} // namespace
