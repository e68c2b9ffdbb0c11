/*
 * Checks LineSplitter, a buffer that takes bytes through feed() and hands back whole lines through
 * next() or cap-sized pieces of a line through nextPiece(). Each table case is fed in chunks of 1
 * byte, 3 bytes and the whole input, and must give the same lines and final status every time, so
 * line ends split across two feeds are covered. The state tests check that next() and nextPiece()
 * can take turns on one buffer, that a LineTooLong failure persists across feeds until reset(),
 * and that thousands of lines fed at once come out once each and in order.
 */
#include "platform/net/LineSplitter.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <QList>

using net::LineEnd;
using net::LineSplitter;

namespace {

// One input with the lines next() must give in each LineEnd mode and the status of the last call;
// maxLineBytes counts line text without its line end, as LineOfExactlyTheCap shows: 8 bytes plus
// CR LF pass a cap of 8.
struct SplitCase {
    const char *name;
    QByteArray input;
    qsizetype maxLineBytes;
    QList<QByteArray> strippedLines;
    QList<QByteArray> keptLines;
    LineSplitter::Status finalStatus;
};

// gtest calls this to print a failing parameter, so a case shows by its name instead of a dump of
// its bytes.
void PrintTo(const SplitCase &c, std::ostream *out)
{
    *out << c.name;
}

const SplitCase splitCases[] = {
    {"CrLfLines", "one\r\ntwo\r\n", 64, {"one", "two"}, {"one\r\n", "two\r\n"}, LineSplitter::Status::NeedMoreData},
    {"BareLfEndsALine", "one\ntwo\r\n", 64, {"one", "two"}, {"one\n", "two\r\n"}, LineSplitter::Status::NeedMoreData},
    {"EmptyLines", "\r\n\n\r\n", 64, {"", "", ""}, {"\r\n", "\n", "\r\n"}, LineSplitter::Status::NeedMoreData},
    {"CrInsideALineStays", "a\rb\r\r\n", 64, {"a\rb\r"}, {"a\rb\r\r\n"}, LineSplitter::Status::NeedMoreData},
    {"PartialLineWaits", "whole\r\npart", 64, {"whole"}, {"whole\r\n"}, LineSplitter::Status::NeedMoreData},
    {"LineOfExactlyTheCap", "12345678\r\n", 8, {"12345678"}, {"12345678\r\n"}, LineSplitter::Status::NeedMoreData},
    {"LineOfTheCapWithBareLf", "12345678\n", 8, {"12345678"}, {"12345678\n"}, LineSplitter::Status::NeedMoreData},
    {"LineOneBeyondTheCap", "ok\r\n123456789\r\nlater\r\n", 8, {"ok"}, {"ok\r\n"}, LineSplitter::Status::LineTooLong},
    {"EndlessLineFailsWithoutItsEnd", "ok\r\n" + QByteArray(100, 'x'), 8, {"ok"}, {"ok\r\n"},
     LineSplitter::Status::LineTooLong},
    {"CapAndACrStillWaitForLf", "12345678\r", 8, {}, {}, LineSplitter::Status::NeedMoreData},
    {"CapCrAndOneMoreByteFail", "12345678\rx", 8, {}, {}, LineSplitter::Status::LineTooLong},
    {"BinaryBytesPassThrough", QByteArray("a\0b\xff\r\n", 6), 64, {QByteArray("a\0b\xff", 4)},
     {QByteArray("a\0b\xff\r\n", 6)}, LineSplitter::Status::NeedMoreData},
};

// Feeds the input in pieces of chunkBytes and takes every line as soon as it is there.
std::pair<QList<QByteArray>, LineSplitter::Status> split(const SplitCase &c, LineEnd lineEnd, qsizetype chunkBytes)
{
    LineSplitter splitter(c.maxLineBytes);
    QList<QByteArray> lines;
    // Holds the result of the last next() call, which ends every inner loop; for empty input no
    // chunk is fed and it stays NeedMoreData.
    LineSplitter::Status status = LineSplitter::Status::NeedMoreData;
    for (qsizetype at = 0; at < c.input.size(); at += chunkBytes) {
        // The last chunk is cut to what is left: 10 bytes in chunks of 3 are fed as 3, 3, 3 and 1.
        splitter.feed(QByteArrayView(c.input).sliced(at, qMin(chunkBytes, c.input.size() - at)));
        QByteArray line;
        // Lines are drained after every chunk, as a reader of a socket would, so each line is
        // taken as soon as its end has arrived.
        while ((status = splitter.next(lineEnd, &line)) == LineSplitter::Status::Line)
            lines.append(line);
    }
    return {lines, status};
}

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, GivesTheSameLinesWhateverTheChunking)
{
    const SplitCase &c = GetParam();
    // A chunk of 1 puts every byte boundary between two feeds, including the one inside CR LF; 3
    // moves the boundaries around; the whole input is a single feed.
    for (qsizetype chunkBytes : {qsizetype(1), qsizetype(3), c.input.size()}) {
        SCOPED_TRACE(testing::Message() << "chunk of " << chunkBytes << " bytes");
        const auto [stripped, strippedStatus] = split(c, LineEnd::Strip, chunkBytes);
        EXPECT_EQ(stripped, c.strippedLines);
        EXPECT_EQ(strippedStatus, c.finalStatus);
        const auto [kept, keptStatus] = split(c, LineEnd::Keep, chunkBytes);
        EXPECT_EQ(kept, c.keptLines);
        EXPECT_EQ(keptStatus, c.finalStatus);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitterTest, ::testing::ValuesIn(splitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// nextPiece: lines of any length, a long one in pieces of the cap.
struct PieceCase {
    const char *name;
    QByteArray input;
    qsizetype maxLineBytes;
    QList<QByteArray> pieces;  // "|" ends a piece that does not end its line
    // CrLfOrLf unless a case names CrLf, under which a lone LF is line text.
    net::LineBreak lineBreak = net::LineBreak::CrLfOrLf;
};

void PrintTo(const PieceCase &c, std::ostream *out)
{
    *out << c.name;
}

// A cut piece holds maxLineBytes bytes, and a line whose text fits comes whole with its end: 20
// bytes under a cap of 8 give 8, 8, then 4 with CR LF. A CR that would be the last byte of a piece
// is held for the next one (123, then \r567), while a CR earlier in the piece stays in it. A cap
// of 1 cuts two bytes at a time.
const PieceCase pieceCases[] = {
    {"ShortLinesComeWhole", "one\r\ntwo\n", 8, {"one\r\n", "two\n"}},
    {"LineOfTheCapComesWhole", "12345678\r\n", 8, {"12345678\r\n"}},
    {"LongLineInPiecesOfTheCap", "1234567890abcdefghij\r\nok\r\n", 8,
     {"12345678|", "90abcdef|", "ghij\r\n", "ok\r\n"}},
    {"CrLfIsNeverCut", "1234567\r\nnext\r\n", 4, {"1234|", "567\r\n", "next\r\n"}},
    {"CrAtTheCutGoesWithTheNextPiece", "123\r5678901\r\n", 4, {"123|", "\r567|", "8901\r\n"}},
    {"LoneCrsStayInsideTheLine", "ab\rcd\ref\rgh\r\n", 4, {"ab\rc|", "d\ref|", "\rgh\r\n"}},
    {"EndlessLineComesInPieces", QByteArray(20, 'x'), 8, {"xxxxxxxx|", "xxxxxxxx|"}},
    {"TinyCapCountsAsTwo", "abcde\n", 1, {"ab|", "cd|", "e\n"}},
    // Message text: only CR LF ends a line.
    {"CrLfOnlyKeepsLoneLfAndCrInTheLine", "a\nb\rc\r\n\n\r\r\n", 8, {"a\nb\rc\r\n", "\n\r\r\n"},
     net::LineBreak::CrLf},
    {"CrLfOnlyDotAfterALoneLfIsNoLineStart", "x\n.\n\r\n.\r\n", 8, {"x\n.\n\r\n", ".\r\n"}, net::LineBreak::CrLf},
    {"CrLfOnlyLongLineWithLoneLfsInPieces", "123\n567\n9\r\n", 4, {"123\n|", "567\n|", "9\r\n"},
     net::LineBreak::CrLf},
    {"CrLfOnlyCrAtTheCutStillPairs", "123\r\nab\n\r\n", 3, {"123\r\n", "ab\n\r\n"}, net::LineBreak::CrLf},
};

QList<QByteArray> takePieces(const PieceCase &c, qsizetype chunkBytes)
{
    LineSplitter splitter(c.maxLineBytes);
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < c.input.size(); at += chunkBytes) {
        splitter.feed(QByteArrayView(c.input).sliced(at, qMin(chunkBytes, c.input.size() - at)));
        QByteArray piece;
        // Piece marks a cut inside a line and gets "|" appended; any other status but NeedMoreData
        // is appended as is, so a finished line shows with its line end.
        for (LineSplitter::Status status; (status = splitter.nextPiece(&piece, c.lineBreak)) != LineSplitter::Status::NeedMoreData;)
            pieces.append(status == LineSplitter::Status::Piece ? piece + '|' : piece);
    }
    return pieces;
}

class LineSplitterPieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(LineSplitterPieceTest, CutsTheSamePiecesWhateverTheChunking)
{
    const PieceCase &c = GetParam();
    for (qsizetype chunkBytes : {qsizetype(1), qsizetype(3), c.input.size()}) {
        SCOPED_TRACE(testing::Message() << "chunk of " << chunkBytes << " bytes");
        EXPECT_EQ(takePieces(c, chunkBytes), c.pieces);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitterPieceTest, ::testing::ValuesIn(pieceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One splitter serves status lines (LF ends them) and message text (only CR LF does) in turn:
// what one kind of scan passed over is looked at again by the other.
TEST(LineSplitterStateTest, StatusLineThenMessageTextOnOneBuffer)
{
    LineSplitter splitter(64);
    splitter.feed("+OK\nbody\nwith lone LF\r\n");
    QByteArray piece;
    // Under CrLf the LFs after +OK and body are text, so all three parts come as one line.
    ASSERT_EQ(splitter.nextPiece(&piece, net::LineBreak::CrLf), LineSplitter::Status::Line);
    EXPECT_EQ(piece, "+OK\nbody\nwith lone LF\r\n");
    splitter.feed("+OK\nbody\r\n");
    // The same bytes read by next() end at the LF after +OK, so this scan must look again at bytes
    // the CrLf scan already passed over.
    ASSERT_EQ(splitter.next(LineEnd::Strip, &piece), LineSplitter::Status::Line);
    EXPECT_EQ(piece, "+OK");
    splitter.feed("x\n");
    ASSERT_EQ(splitter.nextPiece(&piece, net::LineBreak::CrLf), LineSplitter::Status::Line);
    EXPECT_EQ(piece, "body\r\n");
    // The CrLf scan finds no CR LF in "x\n" and must leave it in the buffer, since next() then
    // returns it whole.
    EXPECT_EQ(splitter.nextPiece(&piece, net::LineBreak::CrLf), LineSplitter::Status::NeedMoreData);
    ASSERT_EQ(splitter.next(LineEnd::Keep, &piece), LineSplitter::Status::Line);
    EXPECT_EQ(piece, "x\n");
}

TEST(LineSplitterStateTest, StaysFailedUntilReset)
{
    // A cap of 4 makes the 6-byte line fail.
    LineSplitter splitter(4);
    QByteArray line;
    splitter.feed("123456\r\nok\r\n");
    EXPECT_EQ(splitter.next(LineEnd::Strip, &line), LineSplitter::Status::LineTooLong);
    // Although this feed holds a whole short line, the failure persists.
    splitter.feed("more\r\n");
    EXPECT_EQ(splitter.next(LineEnd::Strip, &line), LineSplitter::Status::LineTooLong);

    // After reset() the splitter gives lines again.
    splitter.reset();
    splitter.feed("ok\r\n");
    ASSERT_EQ(splitter.next(LineEnd::Strip, &line), LineSplitter::Status::Line);
    EXPECT_EQ(line, "ok");
}

// Many short lines in one feed, as after a fast server filled the socket: every line comes
// out once and in order, including across the point where taken bytes are dropped.
TEST(LineSplitterStateTest, TakesManyLinesFromOneFeed)
{
    QByteArray input;
    QList<QByteArray> expected;
    // 5000 numbered lines; the cut at half the byte count need not fall on a line end, so one line
    // may span the two feeds.
    for (int i = 0; i < 5000; ++i) {
        expected.append("line " + QByteArray::number(i));
        input += expected.last() + "\r\n";
    }
    LineSplitter splitter;
    splitter.feed(input.left(input.size() / 2));
    QList<QByteArray> lines;
    QByteArray line;
    while (splitter.next(LineEnd::Strip, &line) == LineSplitter::Status::Line)
        lines.append(line);
    splitter.feed(input.mid(input.size() / 2));
    while (splitter.next(LineEnd::Strip, &line) == LineSplitter::Status::Line)
        lines.append(line);
    // Equality of the whole list proves no line was lost, repeated or reordered where the two
    // feeds meet.
    EXPECT_EQ(lines, expected);
}

} // namespace
