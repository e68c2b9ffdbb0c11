/*
 * Checks text::lines on byte arrays and on the same cases as Latin-1 strings. A line ends at CRLF
 * or a bare LF, and a final line end opens no empty line, so empty text gives no lines. A CR ends
 * nothing unless an LF follows it directly.
 */
#include "platform/text/TextLines.h"

#include <gtest/gtest.h>

namespace {

struct LinesCase {
    const char *name;
    QByteArray text;
    QList<QByteArray> lines;
};

class TextLines : public testing::TestWithParam<LinesCase> {};

// Bytes and characters are cut alike.
TEST_P(TextLines, CutAtLineEnds)
{
    // Latin-1 maps each byte to one character, so both forms must cut at the same places.
    const LinesCase &c = GetParam();
    EXPECT_EQ(text::lines(c.text), c.lines);
    QStringList expected;
    for (const QByteArray &line : c.lines)
        expected.append(QString::fromLatin1(line));
    EXPECT_EQ(text::lines(QString::fromLatin1(c.text)), expected);
}

// Case names become test names, so each must consist of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLines,
    testing::Values(LinesCase{"Empty", "", {}},
                    LinesCase{"OneLineWithoutEnd", "a", {"a"}},
                    LinesCase{"FinalCrLfOpensNoLine", "a\r\n", {"a"}},
                    LinesCase{"BareLf", "a\nb\n", {"a", "b"}},
                    LinesCase{"MixedEnds", "a\r\nb\nc", {"a", "b", "c"}},
                    LinesCase{"EmptyLinesKept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
                    LinesCase{"OnlyALineEnd", "\r\n", {""}},
                    LinesCase{"LoneCrInsideALine", "a\rb\r\n", {"a\rb"}},
                    LinesCase{"CrAtTheEndWithoutLf", "a\r", {"a\r"}},
                    LinesCase{"TwoCrsBeforeLf", "a\r\r\n", {"a\r"}},
                    LinesCase{"BinaryBytes", QByteArray("\0\x01\r\n\xff", 5), {QByteArray("\0\x01", 2), "\xff"}}),
    [](const testing::TestParamInfo<LinesCase> &info) { return std::string(info.param.name); });

} // namespace
