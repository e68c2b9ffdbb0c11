#include "StoreTestSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <ostream>
#include <thread>

namespace proxy::testing {
namespace {

const QRegularExpression messageName(QStringLiteral("^mf[0-9]{10}\\.msg$"));

struct LineCase {
    const char *name;
    QByteArray text;
    QByteArray file;
};

void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

class StoreLinesTest : public MailBoxFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StoreLinesTest, WritesEveryLineWithCrLfAndNothingElse)
{
    const QString name = box.Store(GetParam().text);

    EXPECT_TRUE(messageName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(filesInFolder(), QStringList{name});
    EXPECT_EQ(readBytes(boxFile(name)), GetParam().file);
}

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

// Answers the numbers in turn, the last one for ever after.
TMailBox::NumberDraw drawing(QList<quint32> numbers)
{
    return [numbers, next = qsizetype(0)]() mutable {
        return numbers[std::min(next++, numbers.size() - 1)];
    };
}

TEST_F(MailBoxStoreTest, ADrawnNameThatExistsIsDrawnAgain)
{
    box.SetNumberDraw(drawing({4711230, 4711230, 4711230, 42}));

    const QString first = box.Store("first\r\n");
    const QString second = box.Store("second\r\n");

    EXPECT_EQ(first, QStringLiteral("mf0004711230.msg"));
    EXPECT_EQ(second, QStringLiteral("mf0000000042.msg"));
    EXPECT_EQ(readBytes(boxFile(first)), "first\r\n");
    EXPECT_EQ(readBytes(boxFile(second)), "second\r\n");
    EXPECT_EQ(filesInFolder(), (QStringList{second, first}));
}

TEST_F(MailBoxStoreTest, NumbersArePaddedToTenDigits)
{
    for (const auto &[number, name] : {std::pair{1u, "mf0000000001.msg"}, std::pair{999999999u, "mf0999999999.msg"}}) {
        box.SetNumberDraw(drawing({number}));
        EXPECT_EQ(box.Store("x\r\n"), QString::fromLatin1(name));
    }
}

TEST_F(MailBoxStoreTest, RandomNamesAreDistinctAndInRange)
{
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QString name = box.Store("x\r\n");
        EXPECT_TRUE(messageName.match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(name[2], QLatin1Char('0')) << "at most 999,999,999: " << name.toStdString();
        EXPECT_NE(name, QStringLiteral("mf0000000000.msg"));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50);
    EXPECT_EQ(filesInFolder().size(), 50);
}

TEST_F(MailBoxStoreTest, NoFreeNameThrowsAndLeavesTheFolderAsItWas)
{
    writeMessage(QStringLiteral("mf0000000007.msg"), "already here\r\n");
    box.SetNumberDraw(drawing({7}));

    EXPECT_THROW(box.Store("new\r\n"), MailBoxError);

    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("mf0000000007.msg")});
    EXPECT_EQ(readBytes(boxFile(QStringLiteral("mf0000000007.msg"))), "already here\r\n");
}

TEST_F(MailBoxStoreTest, MissingFolderThrowsNamingItAndCreatesNothing)
{
    const QString missing = path(QStringLiteral("MailDB/nobody"));
    box.SetPath(missing);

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
    TMailBox unset;
    EXPECT_THROW(unset.Store("A: 1\r\n"), MailBoxError);
}

TEST_F(MailBoxStoreTest, StoredMessageReadsBackAsSent)
{
    const QByteArray text = "From: a@example.com\r\nSubject: hi\r\n\r\n..dotted\r\nlast";
    box.Store(text);
    box.Scan();

    ASSERT_EQ(box.Count(), 1);
    EXPECT_EQ(box.MessageFile(1), "From: a@example.com\r\nSubject: hi\r\n\r\n..dotted\r\nlast\r\n.\r\n");
    EXPECT_EQ(box.MessageTop(1, 0), "From: a@example.com\r\nSubject: hi\r\n\r\n.\r\n");
}

// A reader listing the folder over and over never finds a message file shorter than it
// will be, nor any file but the messages.
TEST_F(MailBoxStoreTest, ListingNeverSeesAMessageHalfWritten)
{
    constexpr int Messages = 200;
    QByteArray text;
    while (text.size() < 100 * 1024)
        text += "This line of the message body is exactly seventy characters long..\r\n";
    const qint64 fileBytes = text.size();

    std::atomic<bool> storing = true;
    std::atomic<int> scans = 0;
    std::atomic<int> badSizes = 0;
    std::thread reader([&] {
        TMailBox watcher;
        watcher.SetPath(folder());
        while (storing) {
            watcher.Scan();
            for (const TStatMailRec &record : watcher.Items()) {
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
    EXPECT_GT(scans, 1);
    box.Scan();
    EXPECT_EQ(box.Count(), Messages);
    EXPECT_EQ(box.TotalSize(), Messages * fileBytes);
    EXPECT_EQ(filesInFolder().size(), Messages) << "no temporary file left behind";
}

} // namespace
} // namespace proxy::testing
