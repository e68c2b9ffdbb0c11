/*
 * Tests for TMailBox::Store, which is expected to write each message to its own file named "mf",
 * ten digits and ".msg" in the mailbox folder. The file keeps the given bytes and gets CR LF only
 * where the last line has none. Names come from an arrival sequence that starts at mf1000000000,
 * never hands a name out twice, and can be rebuilt from the highest name present. The failing
 * cases are an ended sequence, a missing folder and no path. Two round trips are also checked:
 * back out through Scan, MessageFile and MessageTop, and a concurrent reader that must only see
 * complete files.
 */
#include "StoreTestSupport.h"

#include <QRegularExpression>
#include <atomic>
#include <ostream>
#include <thread>

namespace proxy::testing {
namespace {

// Anchored at both ends, so a name with anything before or after the ten digits fails the match.
const QRegularExpression messageName(QStringLiteral("^mf[0-9]{10}\\.msg$"));

// name becomes the test's name; text is what Store gets; file is the exact bytes the stored file
// must hold.
struct LineCase {
    const char *name;
    QByteArray text;
    QByteArray file;
};

// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

class StoreLinesTest : public MailBoxFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StoreLinesTest, WritesEveryLineWithCrLfAndNothingElse)
{
    // MailBoxFixture has already pointed box at an empty folder, so the new file must be the only
    // entry.
    const QString name = box.Store(GetParam().text);

    EXPECT_TRUE(messageName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(filesInFolder(), QStringList{name});
    EXPECT_EQ(readBytes(boxFile(name)), GetParam().file);
}

// The last line gets CR LF only when it lacks one: "Empty" stays empty, while "OnlyALoneLf" turns
// "\n" into "\n\r\n" because a lone LF ends no line; ZeroBytesKept passes explicit lengths 4 and 6
// so the NUL is not taken as the end of the literal.
INSTANTIATE_TEST_SUITE_P(Texts, StoreLinesTest,
    ::testing::Values(
        LineCase{"CrLf", "A: 1\r\n\r\nbody\r\n", "A: 1\r\n\r\nbody\r\n"},
        LineCase{"LastLineWithoutBreak", "A: 1\r\n\r\nbody", "A: 1\r\n\r\nbody\r\n"},
        // Only CR LF ends a line: a lone LF or CR is a byte of its line, kept as it came.
        LineCase{"LoneLfInsideALine", "A: 1\r\n\r\nbo\ndy\r\n", "A: 1\r\n\r\nbo\ndy\r\n"},
        LineCase{"LoneCrInsideALine", "A: 1\r\n\r\nbo\rdy\r\n", "A: 1\r\n\r\nbo\rdy\r\n"},
        LineCase{"LoneBreaksOnly", "a\n\rb", "a\n\rb\r\n"},
        LineCase{"CrCrLf", "a\r\r\nb", "a\r\r\nb\r\n"},
        LineCase{"DotStuffingKept", "..x\r\n", "..x\r\n"},
        LineCase{"Empty", "", ""},
        LineCase{"OnlyALoneLf", "\n", "\n\r\n"},
        LineCase{"ZeroBytesKept", QByteArray("a\0b\n", 4), QByteArray("a\0b\n\r\n", 6)}),
    [](const auto &info) { return std::string(info.param.name); });

using MailBoxStoreTest = MailBoxFixture;

// Fixed-width, zero-padded names sort as text in the same order as their numbers, so comparing
// with the sorted list checks that names rise with each store.
TEST_F(MailBoxStoreTest, NamesFollowTheArrivalSequence)
{
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names.append(box.Store("x\r\n"));

    EXPECT_EQ(names.constFirst(), QStringLiteral("mf1000000000.msg"));
    EXPECT_EQ(names.constLast(), QStringLiteral("mf1000000049.msg"));
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(filesInFolder(), sorted);
}

// Older proxies drew numbers below the sequence at random; they keep theirs.
TEST_F(MailBoxStoreTest, NamesOfOlderFilesAreNotTaken)
{
    // Both names lie below the start of the sequence; the next store must still get mf1000000000
    // and leave these files untouched.
    writeMessage(QStringLiteral("mf0999999999.msg"), "drawn at random\r\n");
    writeMessage(QStringLiteral("mf0000004711.msg"), "drawn at random\r\n");

    EXPECT_EQ(box.Store("new\r\n"), QStringLiteral("mf1000000000.msg"));
    EXPECT_EQ(readBytes(boxFile(QStringLiteral("mf0999999999.msg"))), "drawn at random\r\n");
}

// A name that came back after its message was fetched and deleted could be taken for that
// message: by a mail client that remembers its id, by the collector's record of a crash.
TEST_F(MailBoxStoreTest, ANameIsNeverGivenTwice)
{
    box.Store("first\r\n");
    const QString second = box.Store("second\r\n");
    ASSERT_TRUE(QFile::remove(boxFile(second)));

    // The deleted mf1000000001 is not reused: the next name is 2, not 1.
    EXPECT_EQ(box.Store("third\r\n"), QStringLiteral("mf1000000002.msg"));

    // A second TMailBox on the same folder continues the same sequence, so the counter lives in
    // the folder rather than in the object; its two reserved names are then skipped by box.
    TMailBox other;
    other.SetPath(folder());
    EXPECT_EQ(other.FreeNames(2), (QStringList{QStringLiteral("mf1000000003.msg"), QStringLiteral("mf1000000004.msg")}));
    EXPECT_EQ(box.Store("fourth\r\n"), QStringLiteral("mf1000000005.msg")) << "names given out are not given again";
}

TEST_F(MailBoxStoreTest, ALostSequenceGoesOnAfterTheHighestName)
{
    writeMessage(QStringLiteral("mf1000000041.msg"), "stored before\r\n");
    // The damaged sequence files are text, an eleven-digit number that no ten-digit name can
    // follow, and empty. Each must fall back to one past the highest name, 41 + 1 = 42. Removing
    // 42 after each round keeps 41 the highest for the next.
    for (const QByteArray &damaged : {QByteArray("not a number"), QByteArray("99999999999\n"), QByteArray()}) {
        writeBytes(boxFile(QLatin1String(TMailBox::SequenceFileName)), damaged);
        EXPECT_EQ(box.Store("new\r\n"), QStringLiteral("mf1000000042.msg")) << damaged.toStdString();
        ASSERT_TRUE(QFile::remove(boxFile(QStringLiteral("mf1000000042.msg"))));
    }
}

TEST_F(MailBoxStoreTest, AnEndedSequenceThrowsAndLeavesTheFolderAsItWas)
{
    // mf9999999999 is the largest ten-digit name, so no next name exists.
    writeMessage(QStringLiteral("mf9999999999.msg"), "already here\r\n");

    EXPECT_THROW(box.Store("new\r\n"), MailBoxError);

    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("mf9999999999.msg")});
    EXPECT_EQ(readBytes(boxFile(QStringLiteral("mf9999999999.msg"))), "already here\r\n");
}

TEST_F(MailBoxStoreTest, MissingFolderThrowsNamingItAndCreatesNothing)
{
    // Two levels below a folder that does not exist, so Store would need to create directories to
    // succeed.
    const QString missing = path(QStringLiteral("MailDB/nobody"));
    box.SetPath(missing);

    // try/catch rather than EXPECT_THROW, so the message text can be checked for the path.
    try {
        box.Store("A: 1\r\n");
        ADD_FAILURE() << "no MailBoxError";
    } catch (const MailBoxError &error) {
        EXPECT_NE(std::string(error.what()).find(missing.toStdString()), std::string::npos) << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MailDB"))));
}

TEST_F(MailBoxStoreTest, NoPathThrows)
{
    // Never given SetPath.
    TMailBox unset;
    EXPECT_THROW(unset.Store("A: 1\r\n"), MailBoxError);
}

TEST_F(MailBoxStoreTest, StoredMessageReadsBackAsSent)
{
    // A stuffed line "..dotted" and a last line without CR LF.
    const QByteArray text = "From: a@example.com\r\nSubject: hi\r\n\r\n..dotted\r\nlast";
    box.Store(text);
    box.Scan();

    ASSERT_EQ(box.Count(), 1);
    // The file keeps the stuffed dot, so RETR sends it unchanged, adds CR LF to the last line and
    // ends with ".\r\n"; TOP with 0 lines stops after the empty line.
    EXPECT_EQ(retrieved(1), "From: a@example.com\r\nSubject: hi\r\n\r\n..dotted\r\nlast\r\n.\r\n");
    EXPECT_EQ(top(1, 0), "From: a@example.com\r\nSubject: hi\r\n\r\n.\r\n");
    // MessageSize counts the message without its stuffing dot, one byte less than the file.
    EXPECT_EQ(box.MessageSize(1), readBytes(boxFile(box.Items()[0].FileName)).size() - 1) << "the stuffed dot";
}

// A reader listing the folder over and over never finds a message file shorter than it
// will be, nor any file but the messages.
TEST_F(MailBoxStoreTest, ListingNeverSeesAMessageHalfWritten)
{
    // Large files make a write take long enough that a listing can land in the middle of one.
    constexpr int Messages = 200;
    QByteArray text;
    while (text.size() < 100 * 1024)
        text += "This line of the message body is exactly seventy characters long..\r\n";
    // The text already ends in CR LF, so every complete file is exactly this size.
    const qint64 fileBytes = text.size();

    // Shared with the reader thread, hence atomic.
    std::atomic<bool> storing = true;
    std::atomic<int> scans = 0;
    std::atomic<int> badSizes = 0;
    std::thread reader([&] {
        TMailBox watcher;
        watcher.SetPath(folder());
        while (storing) {
            watcher.Scan();
            for (const TStatMailRec &record : watcher.Items()) {
                // A size other than fileBytes means the reader saw a file still being written, or
                // one that is not a message.
                if (record.Size != fileBytes)
                    ++badSizes;
            }
            ++scans;
        }
    });
    for (int i = 0; i < Messages; ++i)
        box.Store(text);
    storing = false;
    reader.join();

    EXPECT_EQ(badSizes, 0);
    // More than one scan shows the reader was listing while the stores ran.
    EXPECT_GT(scans, 1);
    box.Scan();
    EXPECT_EQ(box.Count(), Messages);
    EXPECT_EQ(box.TotalSize(), Messages * fileBytes);
    // filesInFolder leaves out the mailbox's own files, so any extra entry is a file left over
    // from writing.
    EXPECT_EQ(filesInFolder().size(), Messages) << "no temporary file left behind";
}

} // namespace
} // namespace proxy::testing
