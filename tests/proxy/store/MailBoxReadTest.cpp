/*
 * Checks TMailBox's read side. It covers how SetPath normalises the folder, which directory
 * entries Scan lists and with what sizes and times, how RETR-style and TOP-style output is
 * produced from a file, how unique ids are formed, what throws, and how deletion marks reach the
 * files only through CommitDeletions. The parameterised suites pair a file's bytes with the exact
 * bytes expected on the wire, including the ".\r\n" terminator.
 */
#include "StoreTestSupport.h"

#include <QMap>
#include <functional>
#include <ostream>

namespace proxy::testing {
namespace {

// The modification time, in seconds since the epoch, that the expectations take for files written
// without an explicit time.
constexpr qint64 FileTime = 1700000000;

TEST(MailBoxPathTest, SetPathEndsANonEmptyPathWithOneSlash)
{
    // An empty path stays empty instead of becoming a lone "/".
    const struct {
        QString given;
        QString kept;
    } cases[] = {
        {QStringLiteral("/var/mail/alice"), QStringLiteral("/var/mail/alice/")},
        {QStringLiteral("/var/mail/alice/"), QStringLiteral("/var/mail/alice/")},
        {QStringLiteral("MailDB/alice"), QStringLiteral("MailDB/alice/")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        TMailBox box;
        box.SetPath(c.given);
        EXPECT_EQ(box.Path(), c.kept) << c.given.toStdString();
    }
}

using MailBoxScanTest = MailBoxFixture;

TEST_F(MailBoxScanTest, FolderWithoutMessagesScansEmpty)
{
    writeMessage(QStringLiteral("notes.txt"), "not a message\r\n");
    writeMessage(QStringLiteral(".mf0000000001.tmp"), "being written\r\n");
    writeMessage(QStringLiteral("mf0000000002.msg.bak"), "a copy\r\n");
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("folder.msg")));

    // A directory named like a message, a hidden temporary file and a name with text after ".msg"
    // are all left out of the listing.
    box.Scan();

    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(box.TotalSize(), 0);
    EXPECT_TRUE(box.Items().isEmpty());
}

TEST_F(MailBoxScanTest, ListsEveryMessageFileWithSizeAndTime)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), QByteArray(10, 'a'));
    writeMessage(QStringLiteral("mf0000000002.msg"), QByteArray(25, 'b'),
                 QDateTime::fromSecsSinceEpoch(FileTime + 60, Qt::UTC));
    // A name outside the mf pattern still counts if it ends in ".msg", and an empty file is listed
    // with size 0.
    writeMessage(QStringLiteral("other.msg"), QByteArray());
    writeMessage(QStringLiteral("notes.txt"), QByteArray(1000, 'c'));

    box.Scan();

    ASSERT_EQ(box.Count(), 3);
    // 10 + 25 + 0 = 35; the 1000 bytes of notes.txt are not counted.
    EXPECT_EQ(box.TotalSize(), 35);
    QMap<QString, TStatMailRec> byName;
    for (const TStatMailRec &record : box.Items())
        byName.insert(record.FileName, record);
    ASSERT_EQ(byName.keys(), (QStringList{QStringLiteral("mf0000000001.msg"), QStringLiteral("mf0000000002.msg"),
                                          QStringLiteral("other.msg")}));
    EXPECT_EQ(byName[QStringLiteral("mf0000000001.msg")].Size, 10);
    EXPECT_EQ(byName[QStringLiteral("mf0000000001.msg")].Time, FileTime);
    EXPECT_EQ(byName[QStringLiteral("mf0000000002.msg")].Size, 25);
    EXPECT_EQ(byName[QStringLiteral("mf0000000002.msg")].Time, FileTime + 60);
    EXPECT_EQ(byName[QStringLiteral("other.msg")].Size, 0);
    // These files contain no stuffed dots, so each message's size equals its file's size.
    for (int n = 1; n <= box.Count(); ++n)
        EXPECT_EQ(box.MessageSize(n), box.Items()[n - 1].Size);
}

TEST_F(MailBoxScanTest, MissingFolderOrNoPathScansEmpty)
{
    // Neither a folder that does not exist nor an empty path is an error; both give an empty
    // listing.
    for (const QString &path : {path(QStringLiteral("absent")), QString()}) {
        TMailBox other;
        other.SetPath(path);
        other.Scan();
        EXPECT_EQ(other.Count(), 0) << path.toStdString();
    }
}

// file is written to disk; sent is what retrieved must return for it.
struct FileCase {
    const char *name;
    QByteArray file;
    QByteArray sent;
};

// gtest prints a parameter through this in failure output, so cases show by name instead of as raw
// bytes.
void PrintTo(const FileCase &c, std::ostream *out)
{
    *out << c.name;
}

class MessageFileTest : public MailBoxFixture, public ::testing::WithParamInterface<FileCase> {};

TEST_P(MessageFileTest, SendsTheLinesThenTheEndLine)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), GetParam().file);
    box.Scan();

    EXPECT_EQ(retrieved(1), GetParam().sent);
}

// An empty file yields only the terminator, and a last line without a break gets CR LF added
// before the terminator.
INSTANTIATE_TEST_SUITE_P(Files, MessageFileTest,
    ::testing::Values(
        FileCase{"Empty", "", ".\r\n"},
        FileCase{"CrLfLines", "Subject: a\r\n\r\nbody\r\n", "Subject: a\r\n\r\nbody\r\n.\r\n"},
        FileCase{"LastLineWithoutBreak", "Subject: a\r\n\r\nbody", "Subject: a\r\n\r\nbody\r\n.\r\n"},
        FileCase{"DotStuffingKept", "S: a\r\n\r\n..leading dot\r\n", "S: a\r\n\r\n..leading dot\r\n.\r\n"},
        // A line ends only at CR LF: a lone LF or CR is served as the server sent it.
        FileCase{"LoneLineBreaksKept", "a\nb\rc\r\n", "a\nb\rc\r\n.\r\n"},
        FileCase{"OnlyABreak", "\r\n", "\r\n.\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct TopCase {
    const char *name;
    QByteArray file;
    // Number of body lines requested, as in TOP.
    int lines;
    QByteArray sent;
};

void PrintTo(const TopCase &c, std::ostream *out)
{
    *out << c.name;
}

// Two header lines, the empty separator line, then three body lines, the second of them empty.
const QByteArray message = "From: a@example.com\r\nSubject: hi\r\n\r\nline 1\r\n\r\nline 3\r\n";

class MessageTopTest : public MailBoxFixture, public ::testing::WithParamInterface<TopCase> {};

TEST_P(MessageTopTest, SendsTheHeaderAndTheFirstBodyLines)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), GetParam().file);
    writeMessage(QStringLiteral("mf0000000002.msg"), "Other: header\r\n\r\nother body\r\n");
    box.Scan();
    // n follows whichever position Scan gave to mf0000000001.msg, so the test does not depend on
    // listing order. The second message makes sure top reads the right file.
    const int n = box.Items()[0].FileName == QStringLiteral("mf0000000001.msg") ? 1 : 2;

    EXPECT_EQ(top(n, GetParam().lines), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Tops, MessageTopTest,
    ::testing::Values(
        TopCase{"NoBodyLines", message, 0, "From: a@example.com\r\nSubject: hi\r\n\r\n.\r\n"},
        TopCase{"NegativeCountsAsNone", message, -5, "From: a@example.com\r\nSubject: hi\r\n\r\n.\r\n"},
        TopCase{"OneBodyLine", message, 1, "From: a@example.com\r\nSubject: hi\r\n\r\nline 1\r\n.\r\n"},
        TopCase{"EmptyBodyLineCounts", message, 2, "From: a@example.com\r\nSubject: hi\r\n\r\nline 1\r\n\r\n.\r\n"},
        TopCase{"FewerBodyLinesThanAsked", message, 50, message + ".\r\n"},
        TopCase{"NoEmptyLineGivesAllLines", "A: 1\r\nB: 2\r\n", 3, "A: 1\r\nB: 2\r\n.\r\n"},
        TopCase{"NoEmptyLineNoBreakAtEnd", "A: 1\r\nB: 2", 0, "A: 1\r\nB: 2\r\n.\r\n"},
        TopCase{"EmptyLineFirst", "\r\nbody\r\n", 0, "\r\n.\r\n"},
        TopCase{"EmptyFile", "", 5, ".\r\n"},
        TopCase{"LoneBreaksInsideLines", "A: 1\rx\r\n\r\nb1\nb2\r\nb3\r\n", 1, "A: 1\rx\r\n\r\nb1\nb2\r\n.\r\n"},
        TopCase{"LoneLfEndsNoLine", "A: 1\n\nb1\nb2\n", 1, "A: 1\n\nb1\nb2\n\r\n.\r\n"},
        TopCase{"CrBeforeCrLfIsInTheLine", "A: 1\r\r\nB: 2\r\n\r\nb1\r\n", 0, "A: 1\r\r\nB: 2\r\n\r\n.\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

using MailBoxMessageTest = MailBoxFixture;

TEST_F(MailBoxMessageTest, VanishedFileThrowsNamingIt)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), "A: 1\r\n");
    box.Scan();
    ASSERT_TRUE(QFile::remove(boxFile(QStringLiteral("mf0000000001.msg"))));

    // Both the full read and the TOP read run against the removed file, and each must throw
    // MailBoxError with the file name in its text.
    for (const auto &read : {std::function<void()>([&] { retrieved(1); }), std::function<void()>([&] { top(1, 0); })}) {
        try {
            read();
            // Reached only when the read did not throw.
            ADD_FAILURE() << "no MailBoxError";
        } catch (const MailBoxError &error) {
            EXPECT_NE(std::string(error.what()).find("mf0000000001.msg"), std::string::npos) << error.what();
        }
    }
}

// The id is the file name with every dot turned into a colon, followed by the size and the time.
// For example, "a.b.c.msg" of 3 bytes gives "a:b:c:msg:3:" followed by FileTime.
TEST_F(MailBoxMessageTest, UidHasNoDotAndEndsWithSizeAndTime)
{
    const struct {
        QString file;
        qint64 size;
        QString uid;
    } cases[] = {
        {QStringLiteral("mf0004711230.msg"), 2048, QStringLiteral("mf0004711230:msg:2048:%1").arg(FileTime)},
        {QStringLiteral("a.b.c.msg"), 3, QStringLiteral("a:b:c:msg:3:%1").arg(FileTime)},
    };
    for (const auto &c : cases) {
        writeMessage(c.file, QByteArray(c.size, 'x'));
        box.Scan();
        ASSERT_EQ(box.Count(), 1);
        EXPECT_EQ(box.MessageUid(1), c.uid);
        EXPECT_FALSE(box.MessageUid(1).contains(QLatin1Char('.')));
        // Removed so that the next case's Scan finds exactly one message.
        ASSERT_TRUE(QFile::remove(boxFile(c.file)));
    }
}

TEST_F(MailBoxMessageTest, NumberOutsideTheListingThrows)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), "A: 1\r\n");
    box.Scan();

    // Message numbers are 1-based, so both 0 and Count() + 1 are out of range.
    EXPECT_THROW(box.MessageSize(0), std::out_of_range);
    EXPECT_THROW(box.MessageUid(2), std::out_of_range);
    EXPECT_THROW(box.MarkDeleted(2), std::out_of_range);
}

// Three messages; the ones marked (by number) are what CommitDeletions is given.
class MailBoxDeletionTest : public MailBoxFixture {
protected:
    void SetUp() override
    {
        MailBoxFixture::SetUp();
        for (const char *name : {"mf0000000001.msg", "mf0000000002.msg", "mf0000000003.msg"})
            writeMessage(QString::fromLatin1(name), "A: 1\r\n");
        // notes.txt is not a message, so it must survive every commit.
        writeMessage(QStringLiteral("notes.txt"), "kept\r\n");
        box.Scan();
        ASSERT_EQ(box.Count(), 3);
    }

    // File name at 1-based listing position n.
    QString name(int n) const { return box.Items()[n - 1].FileName; }

    QStringList remainingAfterCommit()
    {
        box.CommitDeletions();
        return filesInFolder();
    }

    // The expected folder contents are computed before the commit, from the folder as it stands.
    QStringList allBut(const QStringList &gone) const
    {
        QStringList names = filesInFolder();
        for (const QString &name : gone)
            names.removeAll(name);
        return names;
    }
};

TEST_F(MailBoxDeletionTest, CommitDeletesOnlyTheMarkedFiles)
{
    box.MarkDeleted(1);
    box.MarkDeleted(3);
    const QStringList expected = allBut({name(1), name(3)});

    EXPECT_EQ(remainingAfterCommit(), expected);
    // The records stay as they were until the next Scan.
    EXPECT_EQ(box.Count(), 3) << "the listing stays until the next Scan";
    box.Scan();
    EXPECT_EQ(box.Count(), 1);
}

// Both ClearDeletions and a new Scan drop marks: Scan rebuilds the records with Deleted false, so
// a later commit removes nothing.
TEST_F(MailBoxDeletionTest, ClearedOrRescannedMarksDeleteNothing)
{
    const QStringList all = filesInFolder();
    box.MarkDeleted(2);
    box.ClearDeletions();
    EXPECT_EQ(remainingAfterCommit(), all);

    box.MarkDeleted(2);
    box.Scan();
    EXPECT_FALSE(box.Items()[1].Deleted);
    EXPECT_EQ(remainingAfterCommit(), all);
}

// The file for message 1 is removed behind the box's back; the commit must still remove message
// 2's file without failing.
TEST_F(MailBoxDeletionTest, AFileAlreadyGoneIsNoError)
{
    box.MarkDeleted(1);
    box.MarkDeleted(2);
    ASSERT_TRUE(QFile::remove(boxFile(name(1))));
    const QStringList expected = allBut({name(2)});

    EXPECT_EQ(remainingAfterCommit(), expected);
}

} // namespace
} // namespace proxy::testing
