/*
 * Tests the text helpers for grid rows: the line for one row without its id, joining lines with CR
 * LF as text or as UTF-8 file bytes, cutting imported bytes or clipboard text into lines, and the
 * name taken from an imported line. Each import case runs twice, on the bytes and on the same
 * bytes decoded to text, so both paths must agree.
 */
#include "DesktopUiFixture.h" // PrintTo for QString

#include "desktop/ui/GridRows.h"

#include <gtest/gtest.h>

namespace desktopuitest {

namespace {

using namespace desktop;

TEST(GridRows, ARowsLineJoinsTheFieldsAfterTheId)
{
    // The first field is the id and is dropped, and the rest are joined with ", ", so an id alone
    // gives an empty line.
    EXPECT_EQ(gridRowLine({QStringLiteral("7"), QStringLiteral("ann@example.org")}), QStringLiteral("ann@example.org"));
    EXPECT_EQ(gridRowLine({QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a, b"));
    EXPECT_EQ(gridRowLine({QStringLiteral("7")}), QString());
}

TEST(GridRows, LinesEndInCrLfInTheTextAndInTheFileAsUtf8)
{
    const QStringList lines{QStringLiteral("jürgen@exämple.de"), QString(), QStringLiteral("日本@example.jp")};
    // Every line, the last one too, ends in CR LF, so an empty line between becomes a bare CR LF.
    EXPECT_EQ(gridRowsText(lines), QStringLiteral("jürgen@exämple.de\r\n\r\n日本@example.jp\r\n"));
    EXPECT_EQ(gridRowsFile(lines), QStringLiteral("jürgen@exämple.de\r\n\r\n日本@example.jp\r\n").toUtf8());
    EXPECT_EQ(gridRowsText({}), QString()) << "no rows, an empty text";
}

struct LinesCase {
    const char *name;
    QByteArray bytes;
    QStringList lines;
};

// A line may end in CR LF or a bare LF, and a last line with no ending still counts. A byte order
// mark is removed, and a broken byte becomes U+FFFD while its line stays.
const LinesCase LinesCases[] = {
    {"Empty", "", {}},
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"BareLf", "a\nb\n", {"a", "b"}},
    {"NoFinalLineEnd", "a\r\nb", {"a", "b"}},
    {"EmptyLinesBetweenAreLines", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"OnlyALineEnd", "\r\n", {""}},
    {"ByteOrderMarkDropped", "\xEF\xBB\xBF" "a\r\n", {"a"}},
    {"Utf8", "j\xC3\xBCrgen@ex\xC3\xA4mple.de\r\n", {QStringLiteral("jürgen@exämple.de")}},
    {"BrokenUtf8KeepsItsLine", "a\xFF\r\nb\r\n", {QStringLiteral("a\uFFFD"), "b"}},
};

class ImportLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ImportLinesTest, CutsTheTextIntoItsLines)
{
    const LinesCase &c = GetParam();
    EXPECT_EQ(importLines(c.bytes), c.lines);
    // Decoding the byte order mark leaves it at the front of the text, where it must be dropped as
    // well.
    EXPECT_EQ(importLines(QString::fromUtf8(c.bytes)), c.lines) << "the clipboard's text the same way";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportLinesTest, ::testing::ValuesIn(LinesCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GridRows, AnImportedNameIsTheTextBeforeTheFirstCommaWithoutBlanks)
{
    const struct {
        const char *line;
        const char *name;
    } cases[] = {
        {"ann@example.org", "ann@example.org"},
        {"   ann@example.org  , Ann, more", "ann@example.org"},
        {"\tann@example.org\r", "ann@example.org"},
        {", ann@example.org", ""},
        {"   ", ""},
        {"", ""},
    };
    // The name is the text before the first comma, with spaces, tabs and CR trimmed, and the line
    // itself is printed on failure.
    for (const auto &c : cases)
        EXPECT_EQ(importedName(QString::fromUtf8(c.line)), QString::fromUtf8(c.name)) << c.line;
}

} // namespace

} // namespace desktopuitest
