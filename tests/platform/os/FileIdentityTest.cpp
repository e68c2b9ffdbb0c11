/*
 * Checks isFileAt, which tells whether a path still names the very file a QFile holds open. The
 * open file keeps its identity across a rename, and a new file that takes the old name does not
 * count as it. A QFile that is not open never matches.
 */
#include "platform/os/FileIdentity.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FileIdentityTest, TellsWhenTheNameNoLongerNamesTheOpenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    write(path, "old");
    QFile open(path);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    EXPECT_TRUE(os::isFileAt(open, path));

    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("log.1.txt"))));
    EXPECT_FALSE(os::isFileAt(open, path)) << "renamed away, nothing at the name";
    EXPECT_TRUE(os::isFileAt(open, dir.filePath(QStringLiteral("log.1.txt"))));

    // The new file has a different size from the old one, yet the expectation relies only on it
    // being another file.
    write(path, "new, even with the same size");
    EXPECT_FALSE(os::isFileAt(open, path)) << "another file took the name";

    QFile closed(path);
    EXPECT_FALSE(os::isFileAt(closed, path)) << "a device that is not open is no file";
}

} // namespace
