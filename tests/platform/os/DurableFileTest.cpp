#include "platform/os/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(DurableFileTest, ReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.dat"));
    ASSERT_TRUE(os::writeFileDurably(path, "first version, longer"));
    ASSERT_TRUE(os::writeFileDurably(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"f.dat"}));

    QString error;
    EXPECT_FALSE(os::writeFileDurably(dir.filePath(QStringLiteral("no/such/folder/f.dat")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// The new file is the user's alone, whatever the old one allowed.
TEST(DurableFileTest, RewrittenFileIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.mfd"));
    ASSERT_TRUE(os::writeFileDurably(path, "old"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(os::writeFileDurably(path, "new"));
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

// A link in place of a data file is refused: its target, wherever it is, stays as it was.
TEST(DurableFileTest, SymbolicLinkIsNeverWrittenThrough)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(os::writeFileDurably(target, "precious"));
    const QString path = dir.filePath(QStringLiteral("users.mfd"));
    ASSERT_TRUE(QFile::link(target, path));
    QString error;
    EXPECT_FALSE(os::writeFileDurably(path, "overwritten", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    EXPECT_EQ(readAll(target), "precious");
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"elsewhere", "users.mfd"}));
}

// A full disk must be reported, and must leave the old file as it was.
TEST(DurableFileTest, FullDiskFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("tiny"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (!run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint}))
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    struct Unmount {
        QString point;
        ~Unmount() { run(QStringLiteral("umount"), {point}); }
    } unmount{mountPoint};
    const QString path = QDir(mountPoint).filePath(QStringLiteral("f.dat"));
    ASSERT_TRUE(os::writeFileDurably(path, "old content"));
    // Fill the disk but for a few bytes, so that the next write fits into the file's
    // buffer and fails only when the buffer goes to disk.
    QFile filler(QDir(mountPoint).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(1024, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    filler.resize(filler.size() - 100);

    for (const qsizetype size : {qsizetype(4 * 1024), qsizetype(256 * 1024)}) {
        SCOPED_TRACE(size);
        QString error;
        EXPECT_FALSE(os::writeFileDurably(path, QByteArray(size, 'x'), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(path), "old content");
        EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList({"f.dat", "filler"}));
    }
}

} // namespace
