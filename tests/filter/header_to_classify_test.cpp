/*
 * Tests headerToClassify, which turns a message's raw header lines into the text the filters read.
 * Encoded words are decoded, raw 8-bit text is read as UTF-8 or, per the cases, as Latin-1 or
 * Windows-1252, and each line ends with CRLF. Reading stops at the first empty line.
 */
#include "filter/HeaderToClassify.h"

#include <gtest/gtest.h>

namespace {

struct HeaderCase {
    const char *name;
    QList<QByteArray> raw;
    QString text;
};

void PrintTo(const HeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

// Folded lines are kept as separate lines unless encoded words span the fold, in which case the
// fold disappears along with the white space between the words.
const HeaderCase headerCases[] = {
    {"PlainLinesEachWithCrLf", {"From: a@b.cc", "Subject: hello"}, QStringLiteral("From: a@b.cc\r\nSubject: hello\r\n")},
    {"EncodedWordsDecoded",
     {"From: =?ISO-8859-1?Q?M=FCller?= <m@b.de>", "Subject: =?UTF-8?B?0KLQsNCx0LvQtdGC0LrQuA==?="},
     QStringLiteral(u"From: Müller <m@b.de>\r\nSubject: Таблетки\r\n")},
    {"RawUtf8", {"From: M\xC3\xBCller <m@b.de>"}, QStringLiteral(u"From: Müller <m@b.de>\r\n")},
    {"RawLatin1", {"From: M\xFCller <m@b.de>"}, QStringLiteral(u"From: Müller <m@b.de>\r\n")},
    {"RawWindows1252", {"Subject: \x93" "cheap\x94 \x80" "5"}, QStringLiteral(u"Subject: “cheap” €5\r\n")},
    {"FoldedLinesStayLines", {"Subject: cheap", " pills"}, QStringLiteral("Subject: cheap\r\n pills\r\n")},
    // RFC 2047 drops the white space between encoded words, the fold included: the filters
    // read the subject's real text.
    {"EncodedWordsOverAFoldJoin",
     {"Subject: =?UTF-8?B?5p2x5Lqs6YO944Gu5aSp5rCX5LqI5aCx?=", " =?UTF-8?B?44Gv5pm044KM44Gn44GZ?=", "To: a@b.cc"},
     QStringLiteral(u"Subject: 東京都の天気予報は晴れです\r\nTo: a@b.cc\r\n")},
    // The answer to TOP n 0 ends with the empty line; body lines after it are no header.
    {"EndsAtTheEmptyLine", {"Subject: a", "", "Subject: body text"}, QStringLiteral("Subject: a\r\n")},
    {"Nothing", {}, QString()},
};

class HeaderToClassifyTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderToClassifyTest, TextTheFiltersRead)
{
    const filter::DecodedHeaderText header = filter::headerToClassify(GetParam().raw);
    EXPECT_EQ(header.text, GetParam().text);
    // The line list and the text must agree: the lines joined by CRLF with one CRLF at the end, or
    // empty text when there are no lines.
    EXPECT_EQ(header.lines.join(QStringLiteral("\r\n")) + (header.lines.isEmpty() ? "" : "\r\n"), header.text);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderToClassifyTest, ::testing::ValuesIn(headerCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
