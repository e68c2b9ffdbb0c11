/*
 * Checks MultiLineParser, which reads a multi-line server answer up to its terminating dot line,
 * either keeping its lines under an answer cap or handing the answer to a callback in pieces.
 * Table cases are fed in chunks of 1, 5 and all their bytes, once with dot stuffing kept and once
 * removed, and finish() stands for the server closing. Further tables cover the CrLf line break
 * used for message text and the streaming constructor; the state tests check how the cap counts
 * kept bytes and that a finished parser ignores later input.
 */
#include "platform/net/MultiLineParser.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

using net::DotStuffing;
using net::MultiLineParser;

namespace {

// rawLines and unstuffedLines are what lines() must hold after the run, without line ends; error
// is what error() must give, checked on the kept run only.
struct AnswerCase {
    const char *name;
    QByteArray bytes;
    bool connectionEnds;  // finish() after the bytes, as when the server closed
    QList<QByteArray> rawLines;        // DotStuffing::Keep
    QList<QByteArray> unstuffedLines;  // DotStuffing::Remove
    MultiLineParser::Status status;
    QString error;
};

void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

// The text finish() leaves when no terminator came; the lines read before it still stay in
// lines().
const QString endedEarly = QStringLiteral("the answer ended before its terminating line");

// Removing dot stuffing drops one leading dot: "..dot" becomes ".dot" and "..." becomes "..". A
// lone dot with CR LF or LF ends the answer, but ". " does not, and
// ClosedAfterAStuffedTerminatorLookalike shows that ".." is a line, not an end. Bytes after the
// terminator stay out of lines(), and a dot without its line end still waits.
const AnswerCase answerCases[] = {
    {"EmptyAnswer", ".\r\n", false, {}, {}, MultiLineParser::Status::Done, {}},
    {"HeaderAndEmptyLine", "Subject: hi\r\n\r\n.\r\n", false, {"Subject: hi", ""}, {"Subject: hi", ""},
     MultiLineParser::Status::Done, {}},
    {"StuffedLines", "..\r\n..dot\r\n...\r\nplain\r\n.\r\n", false, {"..", "..dot", "...", "plain"},
     {".", ".dot", "..", "plain"}, MultiLineParser::Status::Done, {}},
    {"UnstuffedDotLineFromASloppyServer", ".x\r\n.\r\n", false, {".x"}, {"x"}, MultiLineParser::Status::Done, {}},
    {"DotWithBlankIsNoTerminator", ". \r\n.\r\n", false, {". "}, {" "}, MultiLineParser::Status::Done, {}},
    {"BareLfLineEnds", "a\n.\n", false, {"a"}, {"a"}, MultiLineParser::Status::Done, {}},
    {"BytesAfterTheTerminatorAreNotLines", "a\r\n.\r\n+OK next\r\n", false, {"a"}, {"a"},
     MultiLineParser::Status::Done, {}},
    {"WaitsForTheTerminator", "a\r\nb\r\n", false, {"a", "b"}, {"a", "b"}, MultiLineParser::Status::NeedMoreData, {}},
    {"TerminatorWithoutItsLineEndWaits", "a\r\n.", false, {"a"}, {"a"}, MultiLineParser::Status::NeedMoreData, {}},
    {"ClosedBeforeTheTerminator", "a\r\nb\r\n", true, {"a", "b"}, {"a", "b"}, MultiLineParser::Status::Malformed,
     endedEarly},
    {"ClosedAfterAStuffedTerminatorLookalike", "..\r\n", true, {".."}, {"."}, MultiLineParser::Status::Malformed,
     endedEarly},
    {"ClosedMidTerminator", "a\r\n.", true, {"a"}, {"a"}, MultiLineParser::Status::Malformed, endedEarly},
    {"ClosedOnAnEmptyAnswer", "", true, {}, {}, MultiLineParser::Status::Malformed, endedEarly},
    // Lines beyond the piece size are read whole; only the answer has a cap.
    {"LineBeyondThePieceSize", "ok\r\n." + QByteArray(40, 'x') + "\r\n.\r\n", false,
     {"ok", "." + QByteArray(40, 'x')}, {"ok", QByteArray(40, 'x')}, MultiLineParser::Status::Done, {}},
    {"ClosedInALongLine", "ok\r\n" + QByteArray(40, 'x'), true, {"ok"}, {"ok"}, MultiLineParser::Status::Malformed,
     endedEarly},
    // A kept line costs its text and KeptLineOverheadBytes: five empty lines fill the cap.
    // At the line that passes it the answer ends, and nothing after it is taken: the rest
    // may never end.
    {"FiveEmptyLinesFitTheCap", QByteArray("\r\n").repeated(5) + ".\r\n", false, {"", "", "", "", ""},
     {"", "", "", "", ""}, MultiLineParser::Status::Done, {}},
    {"SixEmptyLinesPassTheCap", QByteArray("\r\n").repeated(6) + ".\r\n", false, {}, {},
     MultiLineParser::Status::TooLarge, QStringLiteral("the server's answer is larger than its cap of 400 bytes")},
    {"AnswerBeyondItsCapEndsAtTheLineThatPassesIt", QByteArray("123456\r\n").repeated(5), false, {}, {},
     MultiLineParser::Status::TooLarge, QStringLiteral("the server's answer is larger than its cap of 400 bytes")},
    {"OneEndlessLineEndsWithoutItsLineEnd", QByteArray(480, 'x'), false, {}, {}, MultiLineParser::Status::TooLarge,
     QStringLiteral("the server's answer is larger than its cap of 400 bytes")},
    {"ClosedBeyondTheCapStaysTooLarge", QByteArray(401, 'x') + "\r\n", true, {}, {},
     MultiLineParser::Status::TooLarge, QStringLiteral("the server's answer is larger than its cap of 400 bytes")},
};

// The size of the pieces a long line is read in, not a cap on a line: LineBeyondThePieceSize
// expects a 41-byte line to come out whole.
constexpr qsizetype caseMaxLineBytes = 32;
// The TooLarge texts expect 400 here, so a kept line costs its text plus 80: five empty lines make
// exactly 400 and fit, a sixth makes 480 and fails. Five lines of 123456 cost 86 each and fail at
// the fifth, at 430, with lines() then empty; 480 bytes without any line end fail before a line
// ends.
constexpr qsizetype caseMaxAnswerBytes = 5 * net::KeptLineOverheadBytes;

MultiLineParser parse(const AnswerCase &c, DotStuffing dotStuffing, qsizetype chunkBytes)
{
    // This constructor keeps lines and takes the answer cap.
    MultiLineParser parser(dotStuffing, caseMaxLineBytes, caseMaxAnswerBytes);
    for (qsizetype at = 0; at < c.bytes.size(); at += chunkBytes)
        parser.feed(QByteArrayView(c.bytes).sliced(at, qMin(chunkBytes, c.bytes.size() - at)));
    // Only a case that models a closed connection calls finish(); otherwise the status is what the
    // bytes alone give, such as NeedMoreData.
    if (c.connectionEnds)
        parser.finish();
    // Returned by value so the test can read status, lines and error after the run.
    return parser;
}

class MultiLineParserTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MultiLineParserTest, ReadsTheAnswerWhateverTheChunking)
{
    const AnswerCase &c = GetParam();
    // The third size is the whole answer in one feed; for the empty case it is 1, not 0.
    for (qsizetype chunkBytes : {qsizetype(1), qsizetype(5), qMax(c.bytes.size(), qsizetype(1))}) {
        SCOPED_TRACE(testing::Message() << "chunk of " << chunkBytes << " bytes");
        const MultiLineParser raw = parse(c, DotStuffing::Keep, chunkBytes);
        EXPECT_EQ(raw.status(), c.status);
        EXPECT_EQ(raw.lines(), c.rawLines);
        // The error text is compared on the kept run; the unstuffed run checks only status and
        // lines.
        EXPECT_EQ(raw.error(), c.error);
        const MultiLineParser unstuffed = parse(c, DotStuffing::Remove, chunkBytes);
        EXPECT_EQ(unstuffed.status(), c.status);
        EXPECT_EQ(unstuffed.lines(), c.unstuffedLines);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiLineParserTest, ::testing::ValuesIn(answerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Message text of a server that ends its lines with CR LF: a lone CR or LF stays inside its
// line, whatever follows it, and only CR LF "." CR LF ends the answer.
struct CrLfOnlyCase {
    const char *name;
    QByteArray bytes;
    QByteArray streamed;  // DotStuffing::Keep, as the collector stores it
    QList<QByteArray> unstuffedLines;
    MultiLineParser::Status status;
};

void PrintTo(const CrLfOnlyCase &c, std::ostream *out)
{
    *out << c.name;
}

const CrLfOnlyCase crLfOnlyCases[] = {
    {"LoneCrAndLfStayInTheirLine", "Subject: a\rb\r\nx\ny\r\n.\r\n", "Subject: a\rb\r\nx\ny\r\n",
     {"Subject: a\rb", "x\ny"}, MultiLineParser::Status::Done},
    {"DotAfterALoneLfEndsNothing", "a\n.\nb\r\n.\r\n", "a\n.\nb\r\n", {"a\n.\nb"}, MultiLineParser::Status::Done},
    {"DotAfterALoneCrIsNotUnstuffed", "a\r..b\r\n.\r\n", "a\r..b\r\n", {"a\r..b"}, MultiLineParser::Status::Done},
    {"BareLfTerminatorEndsNothing", "a\r\n.\n", "a\r\n", {"a"}, MultiLineParser::Status::NeedMoreData},
};

class MultiLineParserCrLfOnlyTest : public ::testing::TestWithParam<CrLfOnlyCase> {};

TEST_P(MultiLineParserCrLfOnlyTest, KeepsLoneCrAndLfWhateverTheChunking)
{
    const CrLfOnlyCase &c = GetParam();
    for (qsizetype chunkBytes : {qsizetype(1), qsizetype(5), c.bytes.size()}) {
        SCOPED_TRACE(testing::Message() << "chunk of " << chunkBytes << " bytes");
        QByteArray streamed;
        // sink uses the streaming constructor and appends every piece it is handed, so streamed
        // ends up as the answer bytes before the terminator, line ends included; kept stores
        // unstuffed lines under the cap.
        MultiLineParser sink(DotStuffing::Keep, [&](QByteArrayView piece) { streamed += piece; }, caseMaxLineBytes);
        MultiLineParser kept(DotStuffing::Remove, caseMaxLineBytes, caseMaxAnswerBytes);
        for (MultiLineParser *parser : {&sink, &kept}) {
            // Set before any feed, so every byte is scanned with CrLf and the dot after a lone LF
            // never starts a line.
            parser->setLineBreak(net::LineBreak::CrLf);
            for (qsizetype at = 0; at < c.bytes.size(); at += chunkBytes)
                parser->feed(QByteArrayView(c.bytes).sliced(at, qMin(chunkBytes, c.bytes.size() - at)));
            EXPECT_EQ(parser->status(), c.status);
        }
        EXPECT_EQ(streamed, c.streamed);
        // lines() is compared only for a Done answer; BareLfTerminatorEndsNothing stays
        // NeedMoreData because a dot with a bare LF is no terminator here.
        if (c.status == MultiLineParser::Status::Done) {
            EXPECT_EQ(kept.lines(), c.unstuffedLines);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiLineParserCrLfOnlyTest, ::testing::ValuesIn(crLfOnlyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The streaming form: the same answers handed on piece by piece, kept nowhere.
struct StreamCase {
    const char *name;
    QByteArray bytes;
    QByteArray raw;        // DotStuffing::Keep
    QByteArray unstuffed;  // DotStuffing::Remove
};

void PrintTo(const StreamCase &c, std::ostream *out)
{
    *out << c.name;
}

// An 81-dot line is cut into 32-byte pieces, yet Remove drops only the first dot of the line, not
// one at the start of every piece. The dot after 40 x's continues its line and ends nothing.
// NoCapOnTheSize passes 800 bytes, twice the 400 of the kept form, as the streaming constructor
// takes no cap.
const StreamCase streamCases[] = {
    {"LineEndsAsReceived", "a\r\nb\n\r\n.\r\n", "a\r\nb\n\r\n", "a\r\nb\n\r\n"},
    {"StuffedLines", "..\r\n..dot\r\nplain\r\n.\r\n", "..\r\n..dot\r\nplain\r\n", ".\r\n.dot\r\nplain\r\n"},
    {"LongStuffedLineLosesOneDotOnly", "." + QByteArray(80, '.') + "\r\n.\r\n", "." + QByteArray(80, '.') + "\r\n",
     QByteArray(80, '.') + "\r\n"},
    {"TerminatorLookalikeInsideALongLine", QByteArray(40, 'x') + ".\r\n.\r\n", QByteArray(40, 'x') + ".\r\n",
     QByteArray(40, 'x') + ".\r\n"},
    {"NoCapOnTheSize", QByteArray("123456\r\n").repeated(100) + ".\r\n", QByteArray("123456\r\n").repeated(100),
     QByteArray("123456\r\n").repeated(100)},
};

class MultiLineStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MultiLineStreamTest, HandsTheAnswerOnInPiecesOfAtMostThePieceSize)
{
    const StreamCase &c = GetParam();
    for (DotStuffing dotStuffing : {DotStuffing::Keep, DotStuffing::Remove}) {
        for (qsizetype chunkBytes : {qsizetype(1), qsizetype(5), c.bytes.size()}) {
            SCOPED_TRACE(testing::Message() << "chunk of " << chunkBytes << " bytes");
            QByteArray received;
            qsizetype largestPiece = 0;
            // The callback collects every piece and tracks the largest, which must stay within the
            // piece size of 32 plus two bytes of CR LF.
            MultiLineParser parser(dotStuffing, [&](QByteArrayView piece) {
                received += piece;
                largestPiece = qMax(largestPiece, piece.size());
            }, caseMaxLineBytes);
            for (qsizetype at = 0; at < c.bytes.size(); at += chunkBytes)
                parser.feed(QByteArrayView(c.bytes).sliced(at, qMin(chunkBytes, c.bytes.size() - at)));
            EXPECT_EQ(parser.status(), MultiLineParser::Status::Done);
            EXPECT_EQ(received, dotStuffing == DotStuffing::Keep ? c.raw : c.unstuffed);
            EXPECT_LE(largestPiece, caseMaxLineBytes + 2);
            // Streaming keeps no lines, however large the answer.
            EXPECT_TRUE(parser.lines().isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiLineStreamTest, ::testing::ValuesIn(streamCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The cap counts what the kept lines take; past it, bytes fed are not looked at.
TEST(MultiLineParserStateTest, CountsWhatItKeepsAndTakesNothingPastTheCap)
{
    MultiLineParser parser(DotStuffing::Remove, caseMaxLineBytes, caseMaxAnswerBytes);
    EXPECT_EQ(parser.feed("..ab\r\n\r\n"), MultiLineParser::Status::NeedMoreData);
    // "..ab" is kept unstuffed as ".ab", 3 bytes, and the empty line as 0, each plus the overhead,
    // so the count is of the text that is kept.
    EXPECT_EQ(parser.keptBytes(), 3 + 2 * net::KeptLineOverheadBytes);
    // 400 x's without a line end push the count past the cap.
    EXPECT_EQ(parser.feed(QByteArray(caseMaxAnswerBytes, 'x')), MultiLineParser::Status::TooLarge);
    const qsizetype keptAtTheCap = parser.keptBytes();
    // Once TooLarge, a thousand more lines and a terminator change neither the status nor the
    // count, and the lines already kept are gone.
    EXPECT_EQ(parser.feed(QByteArray("y\r\n").repeated(1000) + ".\r\n"), MultiLineParser::Status::TooLarge);
    EXPECT_EQ(parser.keptBytes(), keptAtTheCap);
    EXPECT_TRUE(parser.lines().isEmpty());
}

TEST(MultiLineParserStateTest, IgnoresBytesOnceDone)
{
    // The one-argument form keeps lines with the default caps.
    MultiLineParser parser(DotStuffing::Keep);
    EXPECT_EQ(parser.feed("a\r\n.\r\n"), MultiLineParser::Status::Done);
    // After Done a second answer is neither read nor added, and finish() does not turn Done into
    // Malformed.
    EXPECT_EQ(parser.feed("b\r\n.\r\n"), MultiLineParser::Status::Done);
    EXPECT_EQ(parser.finish(), MultiLineParser::Status::Done);
    EXPECT_EQ(parser.lines(), QList<QByteArray>{"a"});
}

} // namespace
