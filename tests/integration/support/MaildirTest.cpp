/*
 * Tests Maildir in a temporary folder. They check that bytes, CRs and NUL included, arrive
 * unchanged in new/ with tmp/ left empty. They also check that delivery order survives renames
 * into cur/ with flags appended and deletions, and that create() throws when the path runs through
 * a regular file.
 */
#include "integration/support/Maildir.h"
#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

class MaildirTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // The maildir path lies inside the temporary folder, but nothing exists on disk until create()
    // is called in each test.
    Maildir m_maildir{m_dir.filePath(QStringLiteral("alice"))};
};

TEST_F(MaildirTest, DeliversBytesUnchangedIntoNew)
{
    m_maildir.create();
    // The explicit length 35 keeps the NUL and the "binary" after it; without it the literal would
    // end at the NUL, after 28 bytes.
    const QByteArray bytes("Subject: x\r\n\r\n.dot\nbare lf\r\n\0binary", 35);
    const QString path = m_maildir.add(bytes);
    EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("new"));
    EXPECT_TRUE(QDir(m_maildir.path() + QStringLiteral("/tmp")).isEmpty());
    EXPECT_EQ(m_maildir.count(), 1);
    EXPECT_EQ(m_maildir.messages(), QList<QByteArray>{bytes});
}

// A server moves messages it has seen to cur/ and appends flags to the name: the order of
// delivery still holds, and removed files are gone from the count.
TEST_F(MaildirTest, KeepsDeliveryOrderAcrossTheServersRenames)
{
    m_maildir.create();
    QList<QByteArray> delivered;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        delivered.append("message " + QByteArray::number(i) + "\r\n");
        paths.append(m_maildir.add(delivered.last()));
    }
    // Messages 0, 5 and 11 are moved the way a server would move them, so the first, a middle and
    // the last message all cross folders.
    for (int i : {0, 5, 11}) {
        const QFileInfo file(paths.at(i));
        ASSERT_TRUE(QFile::rename(file.filePath(), m_maildir.path() + QStringLiteral("/cur/") + file.fileName()
                                                       + QStringLiteral(":2,S")));
    }
    EXPECT_EQ(m_maildir.messages(), delivered);

    // Deleting message 3 straight from new/ must lower the count from 12 to 11 and leave the
    // others in order.
    ASSERT_TRUE(QFile::remove(paths.at(3)));
    delivered.removeAt(3);
    EXPECT_EQ(m_maildir.count(), 11);
    EXPECT_EQ(m_maildir.messages(), delivered);
}

TEST_F(MaildirTest, CreateFailsWhereNoFolderCanBe)
{
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent is a regular file, so mkpath cannot create anything below it.
    Maildir maildir(blocker.fileName() + QStringLiteral("/alice"));
    EXPECT_THROW(maildir.create(), std::runtime_error);
}

} // namespace
