// Flushing a window of files together and the folder they are named in.
#include "platform/os/DurableBatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// The fixture owns the QFiles so their descriptors stay open until it is destroyed; the pipe ends
// are closed in TearDown.
class DurableBatchTest : public ::testing::Test {
protected:
    // A file of the folder, written (not yet flushed) and left open.
    int openWritten(const QString &name, const QByteArray &bytes)
    {
        // Heap-allocated so the QFile, and with it the descriptor returned below, survives the
        // moves made as the vector grows.
        auto file = std::make_unique<QFile>(dir.filePath(name));
        EXPECT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        EXPECT_EQ(file->write(bytes), bytes.size());
        files.push_back(std::move(file));
        // The raw descriptor stays valid only as long as the QFile in files is open.
        return int(files.back()->handle());
    }

    // A descriptor that no flush to disk accepts.
    int pipeEnd()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe(ends), 0);
        // Each call replaces pipes, so only the pair made by the last call is closed in TearDown.
        pipes = {ends[0], ends[1]};
        // The write end of a pipe, which the batch flush rejects, as the test below expects.
        return ends[1];
    }

    void TearDown() override
    {
        for (const int fd : pipes)
            ::close(fd);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<int> pipes;
};

// The window's spool files flushed in one batch, renamed into their names and the folder
// flushed: every file is there whole under its name, nothing else is left.
TEST_F(DurableBatchTest, FilesFlushedRenamedAndFolderSynced)
{
    // Five spool files: the first holds 1000 'b' bytes, and each next one 1000 bytes more of the
    // next letter, up to 5000 'f' bytes.
    QList<int> handles;
    for (int n = 1; n <= 5; ++n)
        handles.append(openWritten(QStringLiteral(".spool%1.tmp").arg(n), QByteArray(n * 1000, char('a' + n))));

    QString error;
    // The contents are flushed before any rename, so no final name can ever point at a file that
    // is not yet on disk.
    ASSERT_TRUE(os::syncFilesTogether(handles, &error)) << error.toStdString();
    for (int n = 1; n <= 5; ++n) {
        // Closed before renaming; the vector index is n - 1 because openWritten filled files in
        // the same order.
        files[size_t(n - 1)]->close();
        ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral(".spool%1.tmp").arg(n)),
                                  dir.filePath(QStringLiteral("mf%1.msg").arg(n))));
    }
    // Flushing the folder afterwards is what makes the renames themselves last.
    EXPECT_TRUE(os::syncFolder(dir.path(), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // QDir::Hidden is included so that any leftover ".spool" file would show up and fail the
    // comparison.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names, (QStringList{"mf1.msg", "mf2.msg", "mf3.msg", "mf4.msg", "mf5.msg"}));
    for (int n = 1; n <= 5; ++n) {
        QFile file(dir.filePath(QStringLiteral("mf%1.msg").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(n * 1000, char('a' + n))) << n;
    }
}

TEST_F(DurableBatchTest, AFileThatCannotBeFlushedFailsTheBatch)
{
    // Two kinds of bad handle: a pipe's write end, and -1 standing for a handle that is not open.
    struct Case {
        const char *name;
        int badHandle;
    } cases[] = {
        {"Pipe", pipeEnd()},
        {"ClosedHandle", -1},
    };
    for (const Case &c : cases) {
        // The bad handle sits between two good ones, so the good file after it cannot hide the
        // failure.
        const QList<int> handles{openWritten(QStringLiteral("before-%1").arg(c.name), "first"), c.badHandle,
                                 openWritten(QStringLiteral("after-%1").arg(c.name), "last")};
        QString error;
        EXPECT_FALSE(os::syncFilesTogether(handles, &error)) << c.name;
        // The rows expect a fixed prefix on the error text, followed by the reason.
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot flush a file to disk: "))) << error.toStdString();
    }
    // An empty list succeeds, and a null error pointer is accepted.
    EXPECT_TRUE(os::syncFilesTogether({}, nullptr)) << "an empty window has nothing to fail";
}

TEST_F(DurableBatchTest, AFolderThatCannotBeFlushedIsReported)
{
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Both a missing path and a plain file must fail, with the folder prefix on the error.
    for (const QString &path : {dir.filePath(QStringLiteral("missing")), plain.fileName()}) {
        QString error;
        EXPECT_FALSE(os::syncFolder(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot flush the folder to disk: "))) << error.toStdString();
    }
}

} // namespace
