/*
 * Tests MessageExcerpt, which turns a stored message file into the bytes of a POP3 RETR or TOP
 * reply. It stuffs a dot at each line start and treats a lone LF, or a CR that begins a line, as a
 * line start too. It adds CR LF to an unterminated last line and ends with ".\r\n". For TOP it
 * stops after the header and the requested body lines. It also counts the taken bytes without
 * their stuffing dots. Each case is fed in three piece sizes, so results must not depend on where
 * pieces split.
 */
#include "proxy/MessageExcerpt.h"

#include <gtest/gtest.h>

#include <ostream>

namespace proxy {
namespace {

struct ExcerptCase {
    const char *name;
    QByteArray file;
    // The expected unstuffedBytes: for "..a\r\n.b\r\n\r\n...\r\n" it is 16 bytes less 3 line-start
    // dots, 13; the CR LF added to a last line is not counted, so "A: 1\r\n\r\nend" gives 11.
    int bodyLines; // MessageExcerpt::WholeMessage for RETR
    QByteArray sent; // the bytes taken and the ending
    qint64 messageBytes;
};

void PrintTo(const ExcerptCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr int Whole = MessageExcerpt::WholeMessage;
// Its "..dot" line holds one stuffing dot, so the whole message measures one byte less than its
// size.
const QByteArray message = "From: a\r\nSubject: b\r\n\r\n..dot\r\nline 2\r\n";

// A dot after a lone LF or a line-starting CR is sent stuffed but counted as the file's own byte:
// "a\n.b\r\n" sends "a\n..b" yet measures 6. For TOP, a lone LF pair, a CR CR LF or a line holding
// a space ends no header; only an empty CR LF line does.
const ExcerptCase excerptCases[] = {
    {"WholeMessage", message, Whole, message + ".\r\n", message.size() - 1},
    {"EveryLineStartDotIsStuffing", "..a\r\n.b\r\n\r\n...\r\n", Whole, "..a\r\n.b\r\n\r\n...\r\n.\r\n", 13},
    {"DotInsideALineIsNoStuffing", "a.b\r\n x..\r\n", Whole, "a.b\r\n x..\r\n.\r\n", 11},
    // A client that splits at every LF must never see a "." line inside the message; the
    // size stays the message's own.
    {"DotAfterLoneLfIsStuffed", "a\n.b\r\n", Whole, "a\n..b\r\n.\r\n", 6},
    {"LoneLfDotLineCannotEndTheMessage", "a\n.\r\n+OK injected\r\n", Whole,
     "a\n..\r\n+OK injected\r\n.\r\n", 19},
    {"DotAfterCrThatBeginsALineIsStuffed", "\r.\nx\r\n\r.\n\n\r.\r\n", Whole,
     "\r..\nx\r\n\r..\n\n\r..\r\n.\r\n", 14},
    {"StuffedDotAfterLoneLfGetsOneMore", "a\n..\r\n", Whole, "a\n...\r\n.\r\n", 6},
    {"StuffingDotBeforeALoneLfGetsOneMore", "a\r\n.\nb\r\n", Whole, "a\r\n..\nb\r\n.\r\n", 7},
    {"TopStuffsLoneLfDotsOfTheHeader", "A: 1\n.\r\n\r\nbody\n.\r\n", 0, "A: 1\n..\r\n\r\n.\r\n", 10},
    {"DotAfterLoneCrIsInTheLine", "a\r.b\r\n", Whole, "a\r.b\r\n.\r\n", 6},
    {"LastLineWithoutLineEnd", "A: 1\r\n\r\nend", Whole, "A: 1\r\n\r\nend\r\n.\r\n", 11},
    {"LastLineEndingInCr", "A: 1\r", Whole, "A: 1\r\r\n.\r\n", 5},
    {"EmptyFile", "", Whole, ".\r\n", 0},
    {"TopHeaderOnly", message, 0, "From: a\r\nSubject: b\r\n\r\n.\r\n", 23},
    {"TopOneBodyLine", message, 1, "From: a\r\nSubject: b\r\n\r\n..dot\r\n.\r\n", 29},
    {"TopMoreLinesThanTheBody", message, 9, message + ".\r\n", message.size() - 1},
    {"TopWithoutEmptyLine", "A: 1\r\nB: 2", 0, "A: 1\r\nB: 2\r\n.\r\n", 10},
    {"TopEmptyLineFirst", "\r\nbody\r\n", 0, "\r\n.\r\n", 2},
    {"TopBlankLineIsNotEmpty", "A: 1\r\n \r\nB: 2\r\n\r\nbody\r\n", 0, "A: 1\r\n \r\nB: 2\r\n\r\n.\r\n", 17},
    {"TopLoneLfsEndNoHeader", "A: 1\n\nbody\n", 0, "A: 1\n\nbody\n\r\n.\r\n", 11},
    {"TopCrCrLfIsNoEmptyLine", "A: 1\r\n\r\r\nB: 2\r\n\r\nbody\r\n", 0, "A: 1\r\n\r\r\nB: 2\r\n\r\n.\r\n", 17},
};

// Takes the file in pieces of the given size, as a reply reads it; every piece after the
// excerpt was complete must be left whole.
QByteArray excerptOf(const ExcerptCase &c, qsizetype pieceBytes, MessageExcerpt &excerpt)
{
    QByteArray sent;
    // The last piece is shortened by the min so slicing never passes the end; an empty file makes
    // no take call at all.
    for (qsizetype at = 0; at < c.file.size(); at += pieceBytes) {
        const QByteArrayView piece = QByteArrayView(c.file).sliced(at, std::min(pieceBytes, c.file.size() - at));
        // Read before take, to check that once complete the excerpt takes nothing more.
        const bool wasComplete = excerpt.complete();
        const qsizetype taken = excerpt.take(piece, &sent);
        EXPECT_TRUE(!wasComplete || taken == 0) << "took bytes after it was complete";
        // An incomplete excerpt must consume the whole piece, or the caller would resend bytes.
        EXPECT_TRUE(taken == piece.size() || excerpt.complete()) << "left bytes while incomplete";
    }
    return sent + excerpt.ending();
}

class MessageExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(MessageExcerptTest, SendsWhatTheReplyNeedsAndMeasuresIt)
{
    // file.size() + 1 feeds the file in one piece; 1 and 3 split CR LF pairs and dot runs across
    // pieces.
    for (const qsizetype pieceBytes : {GetParam().file.size() + 1, qsizetype(1), qsizetype(3)}) {
        // A fresh excerpt each round, since it keeps state between pieces.
        MessageExcerpt excerpt(GetParam().bodyLines);
        EXPECT_EQ(excerptOf(GetParam(), pieceBytes, excerpt), GetParam().sent)
            << "pieces of " << pieceBytes;
        EXPECT_EQ(excerpt.unstuffedBytes(), GetParam().messageBytes) << "pieces of " << pieceBytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MessageExcerptTest, ::testing::ValuesIn(excerptCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace proxy
