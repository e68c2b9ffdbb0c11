/*
 * Tests os::renameWithoutReplacing, which moves a file to a new name only when that name is free
 * and reports an os::RenameOutcome, with an optional error text. A table covers a free name, a
 * taken name and a missing source, checking the outcome, that error text appears exactly when the
 * outcome is Failed, and the bytes left at both paths. A race test has many threads rename their
 * own files onto one name at once, and checks that one wins with its bytes whole while each loser
 * keeps its file.
 */
#include "platform/os/NoReplaceRename.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // Returns a "<missing>" marker when the file cannot be opened, so the tables can compare
    // absence like contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct RenameCase {
    const char *name;
    bool sourceThere;
    bool targetThere;
    os::RenameOutcome outcome;
    QByteArray sourceAfter;
    QByteArray targetAfter;
};

void PrintTo(const RenameCase &c, std::ostream *out)
{
    *out << c.name;
}

// With a taken name the outcome is TargetExists; the source still holds "new" and the target keeps
// "old".
const RenameCase renameCases[] = {
    {"FreeName", true, false, os::RenameOutcome::Renamed, "<missing>", "new"},
    {"TakenNameKeepsBothFiles", true, true, os::RenameOutcome::TargetExists, "new", "old"},
    {"NoSource", false, false, os::RenameOutcome::Failed, "<missing>", "<missing>"},
};

class NoReplaceRenameTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(NoReplaceRenameTest, RenamesOnlyToAFreeName)
{
    const RenameCase &c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("spool.tmp"));
    const QString target = dir.filePath(QStringLiteral("mf0000000001.msg"));
    if (c.sourceThere)
        writeBytes(source, "new");
    if (c.targetThere)
        writeBytes(target, "old");
    QString error;
    EXPECT_EQ(os::renameWithoutReplacing(source, target, &error), c.outcome);
    // The error text must be empty unless the outcome is Failed.
    EXPECT_EQ(error.isEmpty(), c.outcome != os::RenameOutcome::Failed) << error.toStdString();
    EXPECT_EQ(readBytes(source), c.sourceAfter);
    EXPECT_EQ(readBytes(target), c.targetAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoReplaceRenameTest, ::testing::ValuesIn(renameCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Many writers racing for one name: one wins, the file holds its bytes whole, and every other
// writer keeps its own file. (QFile::rename copies over a name taken at the last moment.)
TEST(NoReplaceRenameRaceTest, OneOfManyRacersGetsTheNameAndKeepsItsBytes)
{
    // 16 racers over 50 rounds give 800 rename attempts, each round in a fresh folder.
    constexpr int Racers = 16;
    constexpr int Rounds = 50;
    for (int round = 0; round < Rounds; ++round) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("secret.key"));
        std::vector<QString> sources;
        for (int i = 0; i < Racers; ++i) {
            sources.push_back(dir.filePath(QStringLiteral("fresh%1").arg(i)));
            // Each source holds 4096 bytes of its own letter, so the target's bytes identify the
            // winner; racer 3's file is all 'd'.
            writeBytes(sources.back(), QByteArray(4096, char('a' + i)));
        }
        std::atomic<bool> go{false};
        std::atomic<int> winner{-1};
        std::vector<std::thread> threads;
        for (int i = 0; i < Racers; ++i) {
            threads.emplace_back([&, i] {
                // Every thread spins until go is set, so the renames start as close together as
                // possible.
                while (!go)
                    std::this_thread::yield();
                if (os::renameWithoutReplacing(sources[size_t(i)], target) == os::RenameOutcome::Renamed)
                    winner = i;
            });
        }
        go = true;
        for (std::thread &thread : threads)
            thread.join();
        // Some racer must have renamed, and the target must hold exactly that racer's 4096 bytes.
        ASSERT_GE(winner.load(), 0);
        EXPECT_EQ(readBytes(target), QByteArray(4096, char('a' + winner.load())));
        for (int i = 0; i < Racers; ++i) {
            // Each racer other than the winner must still have its source file with its own bytes.
            if (i != winner) {
                EXPECT_EQ(readBytes(sources[size_t(i)]), QByteArray(4096, char('a' + i)));
            }
        }
    }
}

} // namespace
