/*
 * Tests how the filter tool splits input into message headers, reads bounded lines and lists
 * message files. readAll wraps the input bytes in a read-only QBuffer and collects each source
 * name and header that readMessages hands to its callback, in callback order. The split cases
 * compare those pairs exactly. The hostile cases check only the message count, a size bound and
 * how the first header begins and ends. LineReader is driven directly with a 4-byte bound, and
 * messageFiles runs on files created in a temporary folder.
 */
#include "apps/sorvex-filter/LineReader.h"
#include "apps/sorvex-filter/MessageSources.h"
#include "apps/sorvex-filter/ToolError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace filtertool;

namespace {

// One message as the callback reports it; the defaulted operator== lets EXPECT_EQ compare whole
// lists of reads.
struct Read {
    QString source;
    QByteArray header;
    bool operator==(const Read &) const = default;
};

// gtest finds this printer by argument lookup, so a failing comparison shows each read as its
// source followed by the header in brackets.
void PrintTo(const Read &read, std::ostream *os)
{
    *os << read.source.toStdString() << " [" << read.header.toStdString() << "]";
}

// Every call passes "src" as the source name, so the expected sources below are "src" or "src:N".
QList<Read> readAll(const QByteArray &input)
{
    QBuffer buffer;
    buffer.setData(input);
    // The buffer must be open before readMessages can read from it.
    buffer.open(QIODevice::ReadOnly);
    QList<Read> reads;
    // The lambda captures reads by reference, so readAll returns the reads in the order
    // readMessages reported them.
    readMessages(buffer, QStringLiteral("src"), [&](const MessageHeader &m) { reads.append({m.source, m.header}); });
    return reads;
}

// name becomes the test's name through the generator lambda at the end of the instantiation, so
// each name must be a valid, unique test name.
struct SplitCase {
    const char *name;
    QByteArray input;
    QList<Read> expected;
};

class MessageSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(MessageSplit, GivesEachMessageHeader)
{
    EXPECT_EQ(readAll(GetParam().input), GetParam().expected);
}

// A plain message keeps the bare source name, and messages split from an mbox get ":1", ":2" and
// so on, numbered from one.
const QString Src = QStringLiteral("src");
const QString Src1 = QStringLiteral("src:1");
const QString Src2 = QStringLiteral("src:2");
const QString Src3 = QStringLiteral("src:3");

// Each header stops at its first empty line and always ends in "\n\n", with CR LF read as LF. An
// empty input still gives one header that is a lone newline. In an mbox, only a "From " line that
// is the first line or follows an empty line starts a message, and that separator line is left out
// of the header. A "From " line right after body text does not start one, and neither does ">From"
// or "From:" without a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageSplit,
    testing::Values(
        SplitCase{
            "MessageWithBody", "From: a@b.c\nSubject: hi\n\nbody\nFrom: x\n", {{Src, "From: a@b.c\nSubject: hi\n\n"}}},
        SplitCase{"HeaderOnlyWithoutEmptyLine", "Subject: hi\n  folded", {{Src, "Subject: hi\n  folded\n\n"}}},
        SplitCase{"CrLfLineEnds", "Subject: hi\r\nTo: x\r\n\r\nbody\r\n", {{Src, "Subject: hi\nTo: x\n\n"}}},
        SplitCase{"EmptyFile", "", {{Src, "\n"}}}, SplitCase{"OnlyAnEmptyLine", "\nSubject: in body\n", {{Src, "\n"}}},
        SplitCase{"MboxTwoMessages",
                  "From a@b Mon Jan  1 00:00:00 2024\nSubject: one\n\nbody\n\n"
                  "From c@d Mon Jan  1 00:00:00 2024\nSubject: two\n\nbody two\n",
                  {{Src1, "Subject: one\n\n"}, {Src2, "Subject: two\n\n"}}},
        SplitCase{"MboxFromInBodyWithoutEmptyLineBefore",
                  "From a@b x\nSubject: one\n\nline\nFrom here on\n>From quoted\n\n"
                  "From c@d x\nSubject: two\n",
                  {{Src1, "Subject: one\n\n"}, {Src2, "Subject: two\n\n"}}},
        SplitCase{
            "MboxQuotedFromAfterEmptyLine", "From a@b x\nSubject: one\n\n>From quoted\n", {{Src1, "Subject: one\n\n"}}},
        SplitCase{"MboxCrLf",
                  "From a@b x\r\nSubject: one\r\n\r\nbody\r\n\r\nFrom c@d x\r\nSubject: two\r\n",
                  {{Src1, "Subject: one\n\n"}, {Src2, "Subject: two\n\n"}}},
        SplitCase{"MboxMessagesWithoutBodyOrHeader",
                  "From a x\n\nFrom b x\nSubject: two\n\nFrom c x\n",
                  {{Src1, "\n"}, {Src2, "Subject: two\n\n"}, {Src3, "\n"}}},
        SplitCase{"FromWithoutBlankIsNoMbox", "From:a@b.c\nSubject: x\n", {{Src, "From:a@b.c\nSubject: x\n\n"}}}),
    [](const testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

// The cases below are too large to spell out, so only their edges are compared.
struct BoundCase {
    const char *name;
    QByteArray input;
    int messages;
    QByteArray headerStart; // the first message's header begins with it
    QByteArray headerEnd;   // and ends with it
};

class HostileInput : public testing::TestWithParam<BoundCase> {};

TEST_P(HostileInput, StaysWithinBounds)
{
    const QList<Read> reads = readAll(GetParam().input);
    // ASSERT stops the test when the count differs, so reads.first() below is only reached with
    // the expected number of reads, at least one in every case.
    ASSERT_EQ(reads.size(), GetParam().messages);
    for (const Read &read : reads)
        EXPECT_LE(read.header.size(), MaxHeaderBytes + 1);
    EXPECT_TRUE(reads.first().header.startsWith(GetParam().headerStart));
    EXPECT_TRUE(reads.first().header.endsWith(GetParam().headerEnd));
}

// Narrows the count to the int that QByteArray::repeated takes.
QByteArray repeated(const QByteArray &text, qint64 count)
{
    return text.repeated(int(count));
}

// In HugeSubjectLine, the header starts with the kept part of the Subject line and ends with
// "xxx\nTo: me\n\n", so the cut line is followed by the next one. The binary pattern gives its
// length as 4 so that the zero byte inside it is kept. "X-Pad: 0123456789\n" is 18 bytes long, so
// dividing by 18 yields about twice MaxHeaderBytes of whole lines. ManyEmptyMboxMessages gives
// 10000 separator and empty-line pairs, which become 10000 headers of a single newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    testing::Values(
        // The rest of an overlong line is skipped; the next line is read normally.
        BoundCase{"HugeSubjectLine", "Subject: " + repeated("x", 5 * MaxHeaderLineBytes) + "\nTo: me\n\nbody", 1,
                  "Subject: xxx", "xxx\nTo: me\n\n"},
        BoundCase{"BinaryWithoutLineBreaks", repeated(QByteArray("\x01\x00\xff\xfe", 4), 2 * MaxHeaderLineBytes), 1,
                  QByteArray("\x01\x00\xff\xfe", 4), "\xfe\n\n"},
        BoundCase{"HeaderBeyondLimit", repeated("X-Pad: 0123456789\n", 2 * MaxHeaderBytes / 18), 1,
                  "X-Pad: 0123456789\n", "0123456789\n\n"},
        BoundCase{"MboxHugeBodyLine",
                  "From a x\nSubject: one\n\n" + repeated("y", 4 * MaxHeaderLineBytes) + "\n\nFrom b x\nSubject: two\n",
                  2, "Subject: one\n", "one\n\n"},
        BoundCase{"ManyEmptyMboxMessages", repeated("From x\n\n", 10000), 10000, "\n", "\n"}),
    [](const testing::TestParamInfo<BoundCase> &info) { return std::string(info.param.name); });

// lines holds the lines next() hands out, without their line ends.
struct LineCase {
    const char *name;
    QByteArray input;
    QList<QByteArray> lines;
};

class LineBound : public testing::TestWithParam<LineCase> {};

// A bound of 4 bytes makes the edges easy to see.
TEST_P(LineBound, CutsLongLinesAndKeepsTheNext)
{
    QBuffer buffer;
    buffer.setData(GetParam().input);
    buffer.open(QIODevice::ReadOnly);
    // With a bound of 4, "abcde" comes out as "abcd" and the rest of that line up to its end is
    // dropped. A CR before the LF is stripped, and a last line without a line end is still
    // returned.
    LineReader reader(buffer, 4);
    QList<QByteArray> lines;
    QByteArray line;
    // next() returns false once the buffer is exhausted, and that ends the loop.
    while (reader.next(line))
        lines.append(line);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineBound,
                         testing::Values(LineCase{"ExactlyAtBound", "abcd\nef\n", {"abcd", "ef"}},
                                         LineCase{"ExactlyAtBoundWithCrLf", "abcd\r\nef", {"abcd", "ef"}},
                                         LineCase{"OneOverBound", "abcde\nef\n", {"abcd", "ef"}},
                                         LineCase{"FarOverBound", "abcdefghijklmnop\nef", {"abcd", "ef"}},
                                         LineCase{"EmptyLines", "\n\r\n\n", {"", "", ""}},
                                         LineCase{"LastLineWithoutEnd", "ab\ncd", {"ab", "cd"}},
                                         LineCase{"OverlongLastLineWithoutEnd", "ab\ncdefgh", {"ab", "cdef"}}),
                         [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// Creates any missing parent folders and then an empty file. The ASSERT returns from this void
// helper and fails the test when the file cannot be created.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

struct FolderCase {
    const char *name;
    // Paths may name subfolders such as cur/, new/ and tmp/, which touch creates.
    QStringList files;    // created under the temporary folder
    QStringList expected; // relative to it, in the expected order
};

class FolderListing : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderListing, ListsMessageFilesInOrder)
{
    // The temporary folder and everything created in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    for (const QString &file : GetParam().files)
        touch(dir.filePath(file));
    QStringList expected;
    for (const QString &file : GetParam().expected)
        expected.append(dir.filePath(file));
    // In a maildir, files from cur and new are merged and sorted by file name (1, 2, 3 across both
    // folders), and tmp is skipped. Hidden files and subfolders are always left out, and a plain
    // folder lists its own files by name.
    EXPECT_EQ(messageFiles({dir.path()}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderListing,
    testing::Values(FolderCase{"MaildirSortedByNameAcrossCurAndNew",
                               {"cur/3.host:2,S", "new/2.host", "cur/1.host:2,", "tmp/0.host"},
                               {"cur/1.host:2,", "new/2.host", "cur/3.host:2,S"}},
                    FolderCase{"MaildirWithOnlyNew", {"new/b", "new/a"}, {"new/a", "new/b"}},
                    FolderCase{"HiddenFilesAndSubfoldersLeftOut", {"cur/.hidden", "cur/a", "cur/sub/b"}, {"cur/a"}},
                    FolderCase{"PlainFolderOfMessages", {"b.eml", "a.eml", "sub/c.eml", ".d"}, {"a.eml", "b.eml"}},
                    FolderCase{"EmptyFolder", {}, {}}),
    [](const testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

// A path that does not exist and a device file are both refused with a ToolError rather than an
// empty list.
TEST(MessageFiles, RefusesMissingPathAndDevices)
{
    QTemporaryDir dir;
    EXPECT_THROW(messageFiles({dir.filePath(QStringLiteral("missing"))}), ToolError);
    EXPECT_THROW(messageFiles({QStringLiteral("/dev/zero")}), ToolError);
}

} // namespace
