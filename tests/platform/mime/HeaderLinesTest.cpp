/*
 * Tests three header helpers. headerLines cuts a raw message at its first empty line and splits
 * the part before it into lines. headerValue finds a field by name in those lines and unfolds its
 * value. headerDate parses a date value into a QDateTime that keeps its own UTC offset. Each
 * helper runs as a parameterized gtest suite over a constant table, and each case is printed by
 * its name.
 */
#include "platform/mime/MimeHeader.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// message is a whole raw message; expected holds the lines headerLines must return, without their
// line ends.
struct HeaderLinesCase {
    const char *name;
    QByteArray message;
    QList<QByteArray> expected;
};

void PrintTo(const HeaderLinesCase &c, std::ostream *out)
{
    *out << c.name;
}

// One message may mix CRLF and bare LF. A line holding only a blank does not end the header, a
// lone CR inside a line stays in it, and input that opens with an empty line has no header lines
// at all.
const HeaderLinesCase headerLinesCases[] = {
    {"CrLf", "From: a\r\nSubject: b\r\n\r\nbody\r\n", {"From: a", "Subject: b"}},
    {"BareLf", "From: a\nSubject: b\n\nbody\n", {"From: a", "Subject: b"}},
    {"MixedLineEnds", "From: a\r\nSubject: b\n\r\nbody", {"From: a", "Subject: b"}},
    {"FoldedLineKept", "Subject: a\r\n\tb\r\n\r\n", {"Subject: a", "\tb"}},
    {"NoBody", "From: a\r\nSubject: b\r\n", {"From: a", "Subject: b"}},
    {"NoFinalLineEnd", "From: a\r\nSubject: b", {"From: a", "Subject: b"}},
    {"EmptyInput", "", {}},
    {"StartsWithEmptyLine", "\r\nFrom: a\r\n", {}},
    {"BodyLinesLikeFieldsIgnored", "From: a\n\nFrom: b\n", {"From: a"}},
    {"BlankLineIsNotEmpty", "From: a\n \nTo: b\n\nbody", {"From: a", " ", "To: b"}},
    {"CarriageReturnInsideLineKept", "Subject: a\rb\r\n", {"Subject: a\rb"}},
};

class HeaderLinesTest : public ::testing::TestWithParam<HeaderLinesCase> {};

TEST_P(HeaderLinesTest, LinesBeforeFirstEmptyLine)
{
    EXPECT_EQ(mime::headerLines(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, HeaderLinesTest, ::testing::ValuesIn(headerLinesCases),
                         [](const auto &info) { return std::string(info.param.name); });

// lines is a header that is already split into lines, and field is the name asked for.
struct HeaderValueCase {
    const char *name;
    QStringList lines;
    const char *field;
    QString expected;
};

void PrintTo(const HeaderValueCase &c, std::ostream *out)
{
    *out << c.name;
}

// Most value cases share this header. It has a field folded over three lines, one name given twice
// in different case, an empty value, blanks before a colon, and a folded value with blanks at its
// line ends.
const QStringList sampleHeader = {
    "Received: from a",
    "\tby b;",
    "  Mon, 1 Jan 2024",
    "From: Anna <anna@example.org>",
    "Subject:   first  ",
    "subject: second",
    "X-Empty:",
    "X-Spaced : value",
    "Reply-To: r@example.org",
    "X-Trailing: one  ",
    "   two  ",
    "\tthree",
};

// Matching ignores case, needs the whole name and takes the first occurrence. Each fold's leading
// blanks become one blank, blanks before a line break stay, and only the value's ends are trimmed.
// For example, "one  " plus " " plus "two  " plus " " plus "three" gives "one   two   three", with
// three blanks at each join.
const HeaderValueCase headerValueCases[] = {
    {"FoldedLinesJoinedWithOneBlank", sampleHeader, "Received", "from a by b; Mon, 1 Jan 2024"},
    {"NameIgnoresCase", sampleHeader, "FROM", "Anna <anna@example.org>"},
    {"FirstOccurrenceTrimmed", sampleHeader, "Subject", "first"},
    {"MissingFieldEmpty", sampleHeader, "To", ""},
    {"PrefixOfNameDoesNotMatch", sampleHeader, "Reply", ""},
    {"EmptyValue", sampleHeader, "X-Empty", ""},
    {"BlanksBeforeColon", sampleHeader, "X-Spaced", "value"},
    {"BlanksBeforeLineBreakKept", sampleHeader, "X-Trailing", "one   two   three"},
    {"ContinuationIsNoField", {"X-A: 1", " Subject: no"}, "Subject", ""},
    {"NoLines", {}, "Subject", ""},
};

class HeaderValueTest : public ::testing::TestWithParam<HeaderValueCase> {};

TEST_P(HeaderValueTest, FieldValue)
{
    EXPECT_EQ(mime::headerValue(GetParam().lines, GetParam().field), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, HeaderValueTest, ::testing::ValuesIn(headerValueCases),
                         [](const auto &info) { return std::string(info.param.name); });

// value is the raw date text; an invalid expected value means headerDate must fail.
struct HeaderDateCase {
    const char *name;
    QString value;
    QDateTime expected; // invalid: no date-time
};

// Builds the expected time at a fixed offset in whole hours. For example, offsetHours 2 gives a
// zone 7200 seconds east of UTC.
QDateTime at(int year, int month, int day, int hour, int minute, int second, int offsetHours)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(offsetHours * 3600));
}

// The numeric zone gives the offset, a trailing comment is ignored, GMT means offset 0, and the
// two-digit year 97 is read as 1997.
const HeaderDateCase headerDateCases[] = {
    {"FullForm", QStringLiteral("Tue, 1 Jul 2003 10:52:37 +0200"), at(2003, 7, 1, 10, 52, 37, 2)},
    {"WithoutWeekdayWestOfUtc", QStringLiteral("21 Nov 1997 09:55:06 -0600"), at(1997, 11, 21, 9, 55, 6, -6)},
    {"ZoneCommentAfterOffset", QStringLiteral("Mon, 3 Feb 2025 08:00:00 +0100 (CET)"), at(2025, 2, 3, 8, 0, 0, 1)},
    {"ObsoleteZoneName", QStringLiteral("Fri, 21 Nov 1997 09:55:06 GMT"), at(1997, 11, 21, 9, 55, 6, 0)},
    {"TwoDigitYear", QStringLiteral("Fri, 21 Nov 97 09:55:06 GMT"), at(1997, 11, 21, 9, 55, 6, 0)},
    {"Empty", QString(), {}},
    {"Words", QStringLiteral("tomorrow, after lunch"), {}},
};

class HeaderDateTest : public ::testing::TestWithParam<HeaderDateCase> {};

TEST_P(HeaderDateTest, DateTimeWithItsOffset)
{
    const QDateTime date = mime::headerDate(GetParam().value);
    // ASSERT ends the case when validity differs and prints the parsed date, so a wrong parse
    // shows what came out.
    ASSERT_EQ(date.isValid(), GetParam().expected.isValid()) << date.toString(Qt::ISODate).toStdString();
    if (date.isValid()) {
        EXPECT_EQ(date, GetParam().expected);
        // QDateTime equality compares instants only. 10:52:37 +0200 would also equal 08:52:37 UTC,
        // so the offset is checked on its own.
        EXPECT_EQ(date.offsetFromUtc(), GetParam().expected.offsetFromUtc());
    }
}

INSTANTIATE_TEST_SUITE_P(Dates, HeaderDateTest, ::testing::ValuesIn(headerDateCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
