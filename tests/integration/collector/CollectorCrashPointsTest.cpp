// The collector against Dovecot, its sessions ended again and again at chosen steps of
// storing a window (as a crash would end them: no QUIT, the files as they are), over a few
// hundred messages in several windows: after each end every accepted message is in the
// mailbox or on the server, and in the end each is stored once.
#include "CrashMail.h"
#include "proxy/collector/CollectorTestSupport.h"

#include "integration/support/DovecotServer.h"
#include "proxy/CollectorSession.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <iostream>
#include <stdexcept>

using namespace collectortest;
using proxy::CollectorStep;
using testsupport::DovecotServer;
using crashmail::makeMessage;
using crashmail::messageId;

namespace {

constexpr int PointsBatchSize = 300;
// Three windows a batch, so that the points fall into the first, second and third.
constexpr int PointsWindowMessages = 100;

struct SimulatedCrashAtStep : std::runtime_error {
    SimulatedCrashAtStep() : std::runtime_error("simulated crash") {}
};

struct ChosenCrashPoint {
    const char *name;
    CollectorStep step;
    int occurrence; // counted from the start of the run, over its windows
};

// Each step where a window's messages are between two durable states; occurrences fall
// into the first, second and third window.
const ChosenCrashPoint crashPoints[] = {
    {"after the second window's flush", CollectorStep::SpoolsFlushed, 2},
    {"after the first window's pending record", CollectorStep::PendingRecorded, 1},
    {"after the third window's pending record", CollectorStep::PendingRecorded, 3},
    {"halfway through naming the first window", CollectorStep::MessageNamed, 40},
    {"halfway through naming the second window", CollectorStep::MessageNamed, 120},
    {"after the second window's folder flush", CollectorStep::FolderFlushed, 2},
    {"after the first window's stored record", CollectorStep::StoredRecorded, 1},
    {"after the first DELE", CollectorStep::DeleteAnswered, 1},
    {"halfway through the second window's DELEs", CollectorStep::DeleteAnswered, 150},
};

class CollectorDovecotCrashPointsTest : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings.remoteTimeoutMs = 20000;
        settings.windowMessages = PointsWindowMessages;
        dovecot = std::make_unique<DovecotServer>(DovecotServer::Options{{{collectortest::RemoteLogin, collectortest::RemotePassword}}});
        alice = &addUser(QStringLiteral("alice"));
        addEntry(*alice, dovecot->pop3Port());
    }

    void addBatch()
    {
        for (int i = 0; i < PointsBatchSize; ++i) {
            const QByteArray message = makeMessage(++added);
            dovecot->addMessage(collectortest::RemoteLogin, message);
            (crashmail::isRejected(added) ? rejected : accepted).insert(messageId(message));
        }
    }

    // Answers whether the run reached the step and ended there.
    bool runEndedAt(const ChosenCrashPoint &point)
    {
        int seen = 0;
        settings.stepReached = [&](CollectorStep step) {
            if (step == point.step && ++seen == point.occurrence)
                throw SimulatedCrashAtStep();
        };
        runOnce();
        settings.stepReached = nullptr;
        return seen == point.occurrence;
    }

    // Message ids of the mailbox's files, one per file.
    QList<QByteArray> storedIds() const
    {
        QList<QByteArray> ids;
        const QDir box(folderOf(*alice));
        for (const QString &name : box.entryList({QStringLiteral("*.msg")}, QDir::Files)) {
            QFile file(box.filePath(name));
            ids.append(file.open(QIODevice::ReadOnly) ? messageId(file.readAll()) : QByteArray());
        }
        return ids;
    }

    // No accepted message is gone from both places and no rejected one is stored; answers
    // the extra copies in the mailbox.
    int checkNothingLost() const
    {
        const QList<QByteArray> stored = storedIds();
        QSet<QByteArray> onServer;
        for (const QByteArray &message : dovecot->messages(collectortest::RemoteLogin))
            onServer.insert(messageId(message));
        const QSet<QByteArray> inBox(stored.cbegin(), stored.cend());
        for (const QByteArray &id : accepted)
            EXPECT_TRUE(inBox.contains(id) || onServer.contains(id)) << "message " << id.toStdString() << " lost";
        for (const QByteArray &id : stored)
            EXPECT_FALSE(rejected.contains(id)) << "rejected message stored: " << id.toStdString();
        return int(stored.size() - inBox.size());
    }

    std::unique_ptr<DovecotServer> dovecot;
    proxy::TLocalUser *alice = nullptr;
    QSet<QByteArray> accepted;
    QSet<QByteArray> rejected;
    int added = 0;
};

// Each point on a fresh batch: the ended run, then the next one that finds what it left.
TEST_F(CollectorDovecotCrashPointsTest, EndedAtEachStoringStepNoMessageIsLostOrStoredTwice)
{
    int copies = 0;
    for (const ChosenCrashPoint &point : crashPoints) {
        addBatch();
        EXPECT_TRUE(runEndedAt(point)) << point.name << "\n"
                                       << log().join(QLatin1Char('\n')).right(2000).toStdString();
        checkNothingLost();
        runOnce();
        EXPECT_EQ(dovecot->messageCount(collectortest::RemoteLogin), 0) << point.name;
        copies = checkNothingLost();
        EXPECT_EQ(copies, 0) << point.name;
        if (HasFailure())
            FAIL() << "after the end " << point.name;
    }
    const QList<QByteArray> stored = storedIds();
    EXPECT_EQ(QSet<QByteArray>(stored.cbegin(), stored.cend()), accepted);
    std::cout << "[          ] " << added << " messages, " << std::size(crashPoints)
              << " sessions ended at chosen steps, " << copies << " messages stored twice" << std::endl;
}

} // namespace
