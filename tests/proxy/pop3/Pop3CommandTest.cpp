/*
 * Table-driven checks of the POP3 command helpers and of the line assembler. splitCommandLine must
 * cut at the first space only and upper-case just the ASCII letters of the word.
 * loggableCommandLine must reduce any PASS or AUTH line, however it is spaced or cased, to the
 * bare command word. numericArgument reads a signed integer prefix from a chosen word and clamps
 * it to the int range. The local assemble helper drives Pop3LineAssembler the way a socket would,
 * by feeding pieces and draining next() until NeedMore, and each assembly case runs at several
 * piece sizes to show that the output does not depend on how the bytes are split.
 */
#include "Pop3TestSupport.h"

#include "proxy/Pop3Command.h"
#include "proxy/Pop3LineAssembler.h"

#include <climits>
#include <vector>

namespace proxy::testing {
namespace {

// One input line with the word and rest that splitCommandLine must return; name labels the case
// when it fails.
struct SplitCase {
    const char *name;
    QString line;
    QString word;
    QString rest;
};

TEST(Pop3CommandLineTest, SplitsAtTheFirstBlankAndUpperCasesTheWord)
{
    // Only a space separates the word from the rest. A leading space gives an empty word, with
    // everything after that space as the rest. A line with a tab instead becomes the whole word,
    // upper-cased, with an empty rest.
    const std::vector<SplitCase> cases = {
        {"word and rest", QStringLiteral("user alice"), QStringLiteral("USER"), QStringLiteral("alice")},
        {"no blank", QStringLiteral("stat"), QStringLiteral("STAT"), QString()},
        {"empty line", QString(), QString(), QString()},
        {"leading blank", QStringLiteral(" USER alice"), QString(), QStringLiteral("USER alice")},
        {"rest trimmed, inner blanks kept", QStringLiteral("PASS   pa  ss  "), QStringLiteral("PASS"),
         QStringLiteral("pa  ss")},
        {"blank only after word", QStringLiteral("PASS "), QStringLiteral("PASS"), QString()},
        {"rest keeps its case", QStringLiteral("uSeR AlIcE"), QStringLiteral("USER"), QStringLiteral("AlIcE")},
        {"tab is no blank", QStringLiteral("user\talice"), QStringLiteral("USER\tALICE"), QString()},
        // U+017F (long s) upper-cases to "S" in Unicode; it must not make a command word.
        {"only a-z upper-cased", QString::fromUtf8("u\xC5\xBF" "er x"), QString::fromUtf8("U\xC5\xBF" "ER"),
         QStringLiteral("x")},
    };
    for (const SplitCase &c : cases) {
        const Pop3CommandLine split = splitCommandLine(c.line);
        EXPECT_EQ(split.word, c.word) << c.name;
        EXPECT_EQ(split.rest, c.rest) << c.name;
    }
}

TEST(Pop3CommandLineTest, LogShowsNoPasswordHoweverTheLineIsSpelled)
{
    // Each pair is an input line and the text expected in the log. Detection ignores leading
    // blanks, tabs and case, and needs no separator after the word, so "PASSsecret" still logs as
    // "PASS". "PAS secret" is no match and passes through unchanged, and so does a line with a
    // leading blank that carries no secret.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("PASS secret"), QStringLiteral("PASS")},
        {QStringLiteral("pass secret"), QStringLiteral("PASS")},
        {QStringLiteral("PASS\tsecret"), QStringLiteral("PASS")},
        {QStringLiteral(" PASS secret"), QStringLiteral("PASS")},
        {QStringLiteral("\t pAsS  secret  "), QStringLiteral("PASS")},
        {QStringLiteral("PASSsecret"), QStringLiteral("PASS")},
        {QStringLiteral("PASS"), QStringLiteral("PASS")},
        {QStringLiteral("AUTH PLAIN AGFsaWNlAHNlY3JldA=="), QStringLiteral("AUTH")},
        {QStringLiteral("auth\tplain x"), QStringLiteral("AUTH")},
        // lines without a secret are logged as received
        {QStringLiteral("USER alice"), QStringLiteral("USER alice")},
        {QStringLiteral(" USER alice"), QStringLiteral(" USER alice")},
        {QStringLiteral("PAS secret"), QStringLiteral("PAS secret")},
        {QStringLiteral("TOP 1 0"), QStringLiteral("TOP 1 0")},
        {QString(), QString()},
    };
    for (const auto &[line, logged] : cases)
        EXPECT_EQ(loggableCommandLine(line), logged) << line.toStdString();
}

// rest is the argument text in UTF-8, index is the zero-based word to read, and value is the
// expected result.
struct NumberCase {
    const char *rest;
    int index;
    int value;
};

TEST(Pop3CommandLineTest, ReadsNumbersFromTheirLeadingSignAndDigits)
{
    // Traced: "1   -3" at word 1 skips the run of blanks and reads -3. "+-3" has no digit after
    // its sign and gives 0. A missing word, as in "1" at word 1, also gives 0. Digits beyond the
    // int range clamp to INT_MAX or INT_MIN instead of wrapping.
    const std::vector<NumberCase> cases = {
        {"2", 0, 2},       {"", 0, 0},          {"abc", 0, 0},      {"2abc", 0, 2},
        {"-1", 0, -1},     {"+7", 0, 7},        {"-", 0, 0},        {"+-3", 0, 0},
        {"1 5", 1, 5},     {"1", 1, 0},         {"1   -3", 1, -3},  {"1 x9", 1, 0},
        {"007", 0, 7},     {"99999999999999999999", 0, INT_MAX},
        {"-99999999999999999999", 0, INT_MIN},  {"2147483647", 0, INT_MAX},
        {"\xD9\xA3", 0, 0}, // ARABIC-INDIC DIGIT THREE is no decimal digit here
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(numericArgument(QString::fromUtf8(c.rest), c.index), c.value)
            << "\"" << c.rest << "\" word " << c.index;
}

// Feeds the input in pieces of the given size and collects what comes out.
QStringList assemble(const QByteArray &input, int pieceBytes, int maxLineBytes)
{
    // A fresh assembler for each call, so no buffered bytes carry over between cases or piece
    // sizes.
    Pop3LineAssembler assembler(maxLineBytes);
    QStringList out;
    // The last piece may be shorter than pieceBytes, because mid() returns only what is left.
    for (qsizetype at = 0; at < input.size(); at += pieceBytes) {
        assembler.feed(input.mid(at, pieceBytes));
        QByteArray line;
        // Drains every finished result after each feed, while a partial line stays buffered until
        // a later piece completes it. An overlong result is recorded as a fixed marker so the
        // expected lists can name it.
        for (auto result = assembler.next(line); result != Pop3LineAssembler::Result::NeedMore;
             result = assembler.next(line))
            out.append(result == Pop3LineAssembler::Result::Line ? QString::fromLatin1(line)
                                                                  : QStringLiteral("<overlong>"));
    }
    return out;
}

// One byte stream and the lines, or overlong markers, it must yield in order.
struct AssemblyCase {
    const char *name;
    QByteArray input;
    QStringList lines;
};

TEST(Pop3LineAssemblerTest, CutsLinesWhicheverWayTheBytesArrive)
{
    // The 8-byte limit counts only the line's content: "12345678" followed by CR LF passes, and
    // nine bytes is overlong. The rest of an overlong line up to its LF is dropped, so the next
    // line comes out intact.
    const int max = 8;
    // Only the CR right before LF is stripped, so "NOOP\r\r\n" keeps one CR and a CR in mid-line
    // stays. Trailing bytes with no line end yield nothing yet.
    const std::vector<AssemblyCase> cases = {
        {"CR LF", "NOOP\r\nSTAT\r\n", {"NOOP", "STAT"}},
        {"bare LF", "NOOP\nSTAT\n", {"NOOP", "STAT"}},
        {"one CR dropped only", "NOOP\r\r\n", {"NOOP\r"}},
        {"lone CR stays in the line", "NO\rOP\r\n", {"NO\rOP"}},
        {"empty lines", "\r\n\n", {"", ""}},
        {"unfinished line held back", "NOOP\r\nSTA", {"NOOP"}},
        {"exactly the limit", "12345678\r\n", {"12345678"}},
        {"limit plus CR LF split anywhere", "12345678\r\nX\r\n", {"12345678", "X"}},
        {"one over the limit", "123456789\r\nNOOP\r\n", {"<overlong>", "NOOP"}},
        {"very long line, then more", QByteArray(10000, 'x') + "\r\nQUIT\r\n", {"<overlong>", "QUIT"}},
        {"two overlong lines", QByteArray(20, 'x') + "\n" + QByteArray(9, 'y') + "\nA\n",
         {"<overlong>", "<overlong>", "A"}},
        {"NUL bytes kept", QByteArray("A\0B\r\n", 5), {QString::fromLatin1("A\0B", 3)}},
    };
    for (const AssemblyCase &c : cases) {
        // Piece size 1 separates CR from LF and every byte from the next. A piece size of 4096
        // delivers each input except the 10000-byte one in a single feed.
        for (int piece : {1, 2, 3, 4096})
            EXPECT_EQ(assemble(c.input, piece, max), c.lines) << c.name << ", pieces of " << piece;
    }
}

} // namespace
} // namespace proxy::testing
