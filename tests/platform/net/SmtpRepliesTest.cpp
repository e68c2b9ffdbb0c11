/*
 * Checks the SMTP reply parser and the DATA line cutter against tables of cases. Each reply case
 * is fed to a parser with small caps, once whole and once a byte at a time. check() then compares
 * status, code, held lines, joined text and error, so the outcome may not depend on how the bytes
 * arrive. Each data case compares the lines smtpDataLines returns for a message with the expected
 * ones.
 */
#include "platform/net/SmtpData.h"
#include "platform/net/SmtpReplies.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

using net::SmtpReplyParser;
using nettest::bracketed;

namespace {

// One reply case holds the bytes to feed and all the parser must show afterwards. Code 0, no lines
// and an empty error are what a parser shows when it accepted nothing or nothing went wrong.
struct ReplyCase {
    const char *name;
    QByteArray bytes;
    SmtpReplyParser::Status status;
    int code;
    QList<QByteArray> lines;  // what the parser holds at the end
    QByteArray text;
    QString error;
};

// Lets gtest print a failing case by its name instead of dumping its fields.
void PrintTo(const ReplyCase &c, std::ostream *out)
{
    *out << c.name;
}

using Status = SmtpReplyParser::Status;

// The caps of the cases: lines of 16 bytes, 4 lines, 48 bytes with the line ends.
constexpr qsizetype MaxLineBytes = 16;
constexpr int MaxLines = 4;
constexpr qsizetype MaxReplyBytes = 48;

// One shared message for both the line-count cap and the byte-count cap; a single line over
// MaxLineBytes gets its own message instead.
const QString tooLarge = QStringLiteral("the server sent a reply of more than 4 lines or 48 bytes");

// "250 123456789012" is 4 + 12 = 16 bytes, exactly MaxLineBytes, so it passes; one more digit
// gives 17 and fails. In TooManyBytes each line is 17 bytes with its CRLF, so two lines hold 34
// and a third would reach 51, over 48, leaving two held. In TooManyLines and
// EndlessContinuationStops the fifth line passes MaxLines, so four stay held, and four empty texts
// join to three newlines. A case that stops early keeps the code and lines read before the stop.
const ReplyCase replyCases[] = {
    {"OneLine", "250 OK\r\n", Status::Done, 250, {"250 OK"}, "OK", {}},
    {"CodeAlone", "250\r\n", Status::Done, 250, {"250"}, "", {}},
    {"BareLfEndsTheLine", "220 ready\n", Status::Done, 220, {"220 ready"}, "ready", {}},
    {"MultiLineReadWhole", "250-mx.example\r\n250-PIPELINING\r\n250 8BITMIME\r\n", Status::Done, 250,
     {"250-mx.example", "250-PIPELINING", "250 8BITMIME"}, "mx.example\nPIPELINING\n8BITMIME", {}},
    {"ContinuationWaitsForTheLastLine", "250-mx.example\r\n250-SIZE\r\n", Status::NeedMoreData, 250,
     {"250-mx.example", "250-SIZE"}, "mx.example\nSIZE", {}},
    {"LastLineWithoutItsLineEndWaits", "354 go ahead", Status::NeedMoreData, 0, {}, "", {}},
    {"BytesAfterTheReplyAreNotPartOfIt", "221 bye\r\n250 stray\r\n", Status::Done, 221, {"221 bye"}, "bye", {}},
    {"RefusalCodes", "550-no such\r\n550 user\r\n", Status::Done, 550, {"550-no such", "550 user"}, "no such\nuser",
     {}},
    {"LineOfExactlyTheCap", "250 123456789012\r\n", Status::Done, 250, {"250 123456789012"}, "123456789012", {}},

    // Hostile or broken servers
    {"NoCode", "hello\r\n", Status::Malformed, 0, {}, "", QStringLiteral("unexpected reply from the server: hello")},
    {"TwoDigits", "25 OK\r\n", Status::Malformed, 0, {}, "", QStringLiteral("unexpected reply from the server: 25 OK")},
    {"FirstDigitOutOfRange", "650 OK\r\n", Status::Malformed, 0, {}, "",
     QStringLiteral("unexpected reply from the server: 650 OK")},
    {"NoSeparatorAfterTheCode", "2500 OK\r\n", Status::Malformed, 0, {}, "",
     QStringLiteral("unexpected reply from the server: 2500 OK")},
    {"EmptyLine", "\r\n", Status::Malformed, 0, {}, "", QStringLiteral("unexpected reply from the server: ")},
    {"CodeChangesMidReply", "250-one\r\n251 two\r\n", Status::Malformed, 250, {"250-one"}, "one",
     QStringLiteral("a reply line of the server changes the code 250: 251 two")},
    {"LineBeyondItsCap", "250 1234567890123\r\n", Status::TooLarge, 0, {}, "",
     QStringLiteral("the server sent a reply line longer than 16 bytes")},
    {"EndlessLineFailsWithoutItsEnd", "250 " + QByteArray(100, 'x'), Status::TooLarge, 0, {}, "",
     QStringLiteral("the server sent a reply line longer than 16 bytes")},
    {"TooManyLines", QByteArray("250-x\r\n").repeated(4) + "250 x\r\n", Status::TooLarge, 250,
     QList<QByteArray>(4, "250-x"), "x\nx\nx\nx", tooLarge},
    {"TooManyBytes", QByteArray("250-12345678901\r\n").repeated(3) + "250 x\r\n", Status::TooLarge, 250,
     QList<QByteArray>(2, "250-12345678901"), "12345678901\n12345678901", tooLarge},
    {"EndlessContinuationStops", QByteArray("250-\r\n").repeated(1000), Status::TooLarge, 250,
     QList<QByteArray>(4, "250-"), "\n\n\n", tooLarge},
};

class SmtpReplyParserTest : public ::testing::TestWithParam<ReplyCase> {
protected:
    // Lines go through bracketed() so a mismatch shows where each line starts and ends, empty
    // lines included.
    void check(const SmtpReplyParser &parser)
    {
        const ReplyCase &c = GetParam();
        EXPECT_EQ(parser.status(), c.status);
        EXPECT_EQ(parser.reply().code, c.code);
        EXPECT_EQ(bracketed(parser.reply().lines), bracketed(c.lines));
        EXPECT_EQ(parser.reply().text(), c.text);
        EXPECT_EQ(parser.error(), c.error);
    }
};

TEST_P(SmtpReplyParserTest, InOnePiece)
{
    SmtpReplyParser parser(MaxLineBytes, MaxLines, MaxReplyBytes);
    parser.feed(GetParam().bytes);
    check(parser);
}

// One byte per call, so line ends, the code check and the caps must all work across calls; the
// result must equal InOnePiece.
TEST_P(SmtpReplyParserTest, ByteByByte)
{
    SmtpReplyParser parser(MaxLineBytes, MaxLines, MaxReplyBytes);
    for (char byte : GetParam().bytes)
        parser.feed(QByteArrayView(&byte, 1));
    check(parser);
}

// Names each instance after its case, so a failure reads as
// Replies/SmtpReplyParserTest.InOnePiece/TooManyLines.
INSTANTIATE_TEST_SUITE_P(Replies, SmtpReplyParserTest, ::testing::ValuesIn(replyCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DataCase {
    const char *name;
    QByteArray message;
    QList<QByteArray> lines;
};

void PrintTo(const DataCase &c, std::ostream *out)
{
    *out << c.name;
}

// CR, LF and CRLF each end a line, so LF followed by CR is two ends with an empty line between. A
// final line end adds no empty line, and a missing one still yields the last line. A line starting
// with a dot gets one more dot, so "." becomes "..", while a dot elsewhere, as in "end.", stays;
// other bytes pass unchanged.
const DataCase dataCases[] = {
    {"Empty", "", {}},
    {"CrLfLines", "a\r\nb\r\n", {"a", "b"}},
    {"LastLineWithoutLineEnd", "a\r\nb", {"a", "b"}},
    {"LoneLfAndLoneCrEndLines", "a\nb\rc\r\n", {"a", "b", "c"}},
    {"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
    {"EmptyLinesKept", "\r\n\r\nbody\r\n", {"", "", "body"}},
    {"DotLinesStuffed", ".\r\n..\r\n.hidden\r\nend.\r\n", {"..", "...", "..hidden", "end."}},
    {"DotAfterALoneCrStuffed", "a\r.\r\n", {"a", ".."}},
    {"LoneDotWithoutLineEnd", "a\r\n.", {"a", ".."}},
    {"BlanksAndEightBitBytesKept", " x \t\r\n\xC3\xA4\r\n", {" x \t", "\xC3\xA4"}},
};

class SmtpDataLinesTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(SmtpDataLinesTest, CutsAtLineEndsAndStuffsDots)
{
    EXPECT_EQ(bracketed(net::smtpDataLines(GetParam().message)), bracketed(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(Messages, SmtpDataLinesTest, ::testing::ValuesIn(dataCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
