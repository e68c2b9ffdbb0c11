// A header field is decoded as a whole: RFC 2047 drops the white space between adjacent
// encoded words, and a fold between them is such white space too.
#include "platform/mime/MimeHeader.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs the raw header lines as a session hands them over, one per element and without
// line ends, with the entries mime::DecodedHeader must return. A fold merges two raw lines into
// one entry only where encoded words meet across it.
struct FieldCase {
    const char *name;
    QList<QByteArray> raw;
    QStringList decoded;
};

// gtest calls this to print a parameter when a case fails; printing only the name keeps the raw
// bytes out of the report.
void PrintTo(const FieldCase &c, std::ostream *out)
{
    *out << c.name;
}

// Joined entries are expected only where an encoded word ends one line and another begins the
// next. Plain text on either side of the fold, a line that opens a new field, a fold at the very
// start and every line after the empty line each keep their own entry. Malformed words are kept
// verbatim with the fold shown as one blank, but a line ending in an unterminated word keeps its
// fold as a separate entry.
const FieldCase fieldCases[] = {
    {"AdjacentWordsOnOneLine", {"Subject: =?UTF-8?B?5p2x5Lqs6YO944Gu5aSp5rCX5LqI5aCx?= =?UTF-8?B?44Gv5pm044KM44Gn44GZ?="},
     {QStringLiteral(u"Subject: 東京都の天気予報は晴れです")}},
    {"AdjacentWordsOverAFold",
     {"Subject: =?UTF-8?B?5p2x5Lqs6YO944Gu5aSp5rCX5LqI5aCx?=", " =?UTF-8?B?44Gv5pm044KM44Gn44GZ?="},
     {QStringLiteral(u"Subject: 東京都の天気予報は晴れです")}},
    {"Iso2022JpOverAFold", {"Subject: =?ISO-2022-JP?B?GyRCRWw1fkVUJE5FNzUkTT1KcxsoQg==?=",
                            "\t=?ISO-2022-JP?B?GyRCJE9AMiRsJEckORsoQg==?="},
     {QStringLiteral(u"Subject: 東京都の天気予報は晴れです")}},
    {"UnderscoreIsTheOnlyBlank", {"Subject: =?ISO-8859-1?Q?Umlauten_?=", " =?ISO-8859-1?Q?=E4=F6=FC?="},
     {QStringLiteral(u"Subject: Umlauten äöü")}},
    // GMime alone lost every word after the first padded one.
    {"PaddedBase64WordsInARow", {"Subject: =?UTF-8?B?w6Q=?= =?UTF-8?B?w7Y=?=", " =?ISO-8859-1?B?/A==?=_x"},
     {QStringLiteral(u"Subject: äöü_x")}},
    {"Base64WordWithUnderscoreByte", {"Subject: =?UTF-8?B?YV9i?= =?UTF-8?B?Pz0=?="}, {QStringLiteral(u"Subject: a_b?=")}},
    {"DifferentCharsetsOverAFold", {"Subject: =?UTF-8?Q?caf=C3=A9?=", "  =?KOI8-R?B?8NLJ18XU?= tail"},
     {QStringLiteral(u"Subject: caféПривет tail")}},
    {"CharacterSplitOverAFold", {"Subject: =?UTF-8?Q?=E2=82?=", " =?UTF-8?Q?=AC?=5"},
     {QStringLiteral(u"Subject: €5")}},
    {"BlankLineBetweenWordsOverTwoFolds", {"Subject: =?UTF-8?Q?a?=", " ", "\t=?UTF-8?Q?b?="},
     {QStringLiteral(u"Subject: ab")}},
    {"WordsSeparatedByTextKeepTheBlanks", {"Subject: =?UTF-8?Q?a?= and =?UTF-8?Q?b?="},
     {QStringLiteral(u"Subject: a and b")}},
    {"TextBeforeTheFoldKeepsTheFold", {"Subject: =?UTF-8?Q?caf=C3=A9?= au", " =?UTF-8?Q?lait?="},
     {QStringLiteral(u"Subject: café au"), QStringLiteral(u" lait")}},
    {"TextAfterTheFoldKeepsTheFold", {"Subject: =?UTF-8?Q?caf=C3=A9?=", " au =?UTF-8?Q?lait?="},
     {QStringLiteral(u"Subject: café"), QStringLiteral(u" au lait")}},
    {"PlainFoldedLinesStayLines", {"Subject: cheap", " pills", "Received: from a", "\tby b"},
     {QStringLiteral(u"Subject: cheap"), QStringLiteral(u" pills"), QStringLiteral(u"Received: from a"),
      QStringLiteral(u"\tby b")}},
    {"NextFieldIsNoFold", {"Subject: =?UTF-8?Q?a?=", "X-Next: =?UTF-8?Q?b?="},
     {QStringLiteral(u"Subject: a"), QStringLiteral(u"X-Next: b")}},
    {"MalformedWordsKeptAsTheyAre", {"Subject: =?UTF-8?Q?a?=", " =?UTF-8?X?b?=", " =?UTF-8?Q?never ends"},
     {QStringLiteral(u"Subject: a =?UTF-8?X?b?= =?UTF-8?Q?never ends")}},
    {"UnterminatedWordBeforeAFold", {"Subject: =?UTF-8?Q?open", " =?UTF-8?Q?b?="},
     {QStringLiteral(u"Subject: =?UTF-8?Q?open"), QStringLiteral(u" b")}},
    {"FoldAtTheStartIsAnEntry", {" =?UTF-8?Q?a?=", "Subject: x"}, {QStringLiteral(u" a"), QStringLiteral(u"Subject: x")}},
    // The body of a RETR answer: lines, however they begin.
    {"BodyLinesAreNoFields", {"Subject: =?UTF-8?Q?a?=", "", "=?UTF-8?Q?b?=", " =?UTF-8?Q?c?="},
     {QStringLiteral(u"Subject: a"), QString(), QStringLiteral(u"b"), QStringLiteral(u" c")}},
};

// The fixture holds no state; each instance runs one FieldCase.
class FoldedFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FoldedFieldTest, DecodedAsAWhole)
{
    // The whole lists are compared, so the number of entries must match as well as each entry's
    // text.
    EXPECT_EQ(mime::DecodedHeader(GetParam().raw), GetParam().decoded);
}

// The generator turns each case name into the test's suffix, so the names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, FoldedFieldTest, ::testing::ValuesIn(fieldCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
