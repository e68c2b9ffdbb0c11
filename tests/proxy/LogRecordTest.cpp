/*
 * Checks the log record helpers. Formats are split into lines at CR, LF or CRLF. Text arguments
 * fill %s or %S, and integer arguments fill %d or %D. Date-times are written in the internet date
 * form with English names and a numeric offset. Index entries are packed as two little-endian
 * 32-bit words. Each table of cases is run as a parameterized suite named after its cases.
 */
#include "LogTestSupport.h"

#include <QLocale>

#include <limits>

namespace {

struct SplitCase {
    const char *name;
    QString format;
    QStringList lines;
};

class SplitLogLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLogLinesTest, SplitsAtEveryKindOfLineBreak)
{
    EXPECT_EQ(splitLogLines(GetParam().format), GetParam().lines);
}

// Unlike text::lines, a lone CR is a break here, LF followed by CR counts as two breaks, and empty
// input gives one empty line; a trailing break of any kind adds no line.
const SplitCase SplitCases[] = {
    {"OneLine", QStringLiteral("abc"), {QStringLiteral("abc")}},
    {"CrLf", QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
    {"LoneCr", QStringLiteral("a\rb"), {QStringLiteral("a"), QStringLiteral("b")}},
    {"LoneLf", QStringLiteral("a\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
    {"LfThenCrAreTwoBreaks", QStringLiteral("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    {"EmptyLineKept", QStringLiteral("a\r\n\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    {"Mixed", QStringLiteral("a\rb\nc\r\nd"),
     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
    {"LeadingBreak", QStringLiteral("\na"), {QString(), QStringLiteral("a")}},
    {"TrailingBreakAddsNoLine", QStringLiteral("a\r\n"), {QStringLiteral("a")}},
    {"TrailingLoneCr", QStringLiteral("a\r"), {QStringLiteral("a")}},
    {"OnlyABreak", QStringLiteral("\r\n"), {QString()}},
    {"Empty", QString(), {QString()}},
};

INSTANTIATE_TEST_SUITE_P(Formats, SplitLogLinesTest, ::testing::ValuesIn(SplitCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct SubstituteCase {
    const char *name;
    QString line;
    LogArgs args;
    QString expected;
};

class SubstituteLogArgsTest : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(SubstituteLogArgsTest, FillsPlaceholdersLeftToRight)
{
    EXPECT_EQ(substituteLogArgs(GetParam().line, GetParam().args), GetParam().expected);
}

// Each argument, in turn, replaces the first remaining placeholder of its kind in the line built
// so far. A text argument takes %s or %S, and an integer takes %d or %D, so in "%d of %s" the text
// fills %s and 5 fills %d. An argument with no placeholder of its kind is dropped, and unused
// placeholders stay. A % followed by anything else stays as typed.
const SubstituteCase SubstituteCases[] = {
    {"Text", QStringLiteral("user %s logged in"), {QStringLiteral("bob")}, QStringLiteral("user bob logged in")},
    {"Integer", QStringLiteral("%d messages on server"), {qint64(3)}, QStringLiteral("3 messages on server")},
    {"UpperCaseS", QStringLiteral("XMIT: %S"), {QStringLiteral("+OK")}, QStringLiteral("XMIT: +OK")},
    {"UpperCaseD", QStringLiteral("%D left"), {qint64(-7)}, QStringLiteral("-7 left")},
    {"OnlyTheFirstOccurrence", QStringLiteral("%s and %s"), {QStringLiteral("a")}, QStringLiteral("a and %s")},
    {"ArgumentsInOrder", QStringLiteral("%s and %s"), {QStringLiteral("a"), QStringLiteral("b")},
     QStringLiteral("a and b")},
    {"EachKindFindsItsOwn", QStringLiteral("%d of %s"), {QStringLiteral("x"), qint64(5)}, QStringLiteral("5 of x")},
    {"NoPlaceholders", QStringLiteral("no placeholders"), {QStringLiteral("x"), qint64(1)},
     QStringLiteral("no placeholders")},
    {"TextIgnoresPercentD", QStringLiteral("%d"), {QStringLiteral("x")}, QStringLiteral("%d")},
    {"IntegerIgnoresPercentS", QStringLiteral("%s"), {qint64(9)}, QStringLiteral("%s")},
    {"EmptyTextRemovesPlaceholder", QStringLiteral("RECV: %s+OK"), {QString()}, QStringLiteral("RECV: +OK")},
    {"PercentSignAlone", QStringLiteral("100% %s"), {QStringLiteral("sure")}, QStringLiteral("100% sure")},
    {"LargestInteger", QStringLiteral("size %d"), {std::numeric_limits<qint64>::max()},
     QStringLiteral("size 9223372036854775807")},
    // An argument's own "%s" is part of the line for the arguments after it.
    {"InsertedPlaceholderTakenByNextText", QStringLiteral("%s then %s"), {QStringLiteral("%s"), QStringLiteral("x")},
     QStringLiteral("x then %s")},
    {"InsertedPercentDTakenByInteger", QStringLiteral("%s"), {QStringLiteral("%d"), qint64(4)}, QStringLiteral("4")},
    {"NoArguments", QStringLiteral("%s %d"), {}, QStringLiteral("%s %d")},
};

INSTANTIATE_TEST_SUITE_P(Lines, SubstituteLogArgsTest, ::testing::ValuesIn(SubstituteCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DateCase {
    const char *name;
    QDateTime time;
    QString expected;
};

// The names must stay English under any locale, so the cases run under a German one.
class InternetDateTimeTest : public ::testing::TestWithParam<DateCase> {
protected:
    // The C locale is restored afterwards, so tests run later do not inherit German.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(InternetDateTimeTest, WritesTheInternetDateForm)
{
    EXPECT_EQ(internetDateTime(GetParam().time), GetParam().expected);
}

// Builds a date-time at whole seconds in the given zone.
QDateTime at(int year, int month, int day, int hour, int minute, int second, const QTimeZone &zone)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone);
}

// Named zones give the offset in force on the date: +0100 for Berlin in February, +0200 in August,
// and -0400 for New York in September.
const QTimeZone Berlin("Europe/Berlin");
const QTimeZone NewYork("America/New_York");

// The day has no leading zero, the year always has four digits (0999), and the offset is written
// as sign, hours and minutes, so minus three and a half hours gives -0330.
const DateCase DateCases[] = {
    {"OneHourAhead", fixedLogTime(), QStringLiteral("Tue, 5 Mar 2024 07:08:09 +0100")},
    {"Utc", at(2000, 1, 1, 0, 0, 0, QTimeZone(0)), QStringLiteral("Sat, 1 Jan 2000 00:00:00 +0000")},
    {"NegativeHalfHour", at(2023, 12, 31, 23, 59, 59, QTimeZone(-(3 * 3600 + 1800))),
     QStringLiteral("Sun, 31 Dec 2023 23:59:59 -0330")},
    {"PositiveHalfHour", at(2024, 7, 15, 12, 30, 0, QTimeZone(5 * 3600 + 1800)),
     QStringLiteral("Mon, 15 Jul 2024 12:30:00 +0530")},
    {"BerlinWinter", at(2024, 2, 29, 18, 0, 0, Berlin), QStringLiteral("Thu, 29 Feb 2024 18:00:00 +0100")},
    {"BerlinSummer", at(2024, 8, 1, 9, 5, 3, Berlin), QStringLiteral("Thu, 1 Aug 2024 09:05:03 +0200")},
    {"NewYorkSummer", at(2024, 9, 10, 6, 0, 0, NewYork), QStringLiteral("Tue, 10 Sep 2024 06:00:00 -0400")},
    {"Wednesday", at(2024, 4, 10, 1, 2, 3, QTimeZone(0)), QStringLiteral("Wed, 10 Apr 2024 01:02:03 +0000")},
    {"Friday", at(2024, 5, 17, 1, 2, 3, QTimeZone(0)), QStringLiteral("Fri, 17 May 2024 01:02:03 +0000")},
    {"June", at(2024, 6, 9, 1, 2, 3, QTimeZone(0)), QStringLiteral("Sun, 9 Jun 2024 01:02:03 +0000")},
    {"October", at(2024, 10, 21, 1, 2, 3, QTimeZone(0)), QStringLiteral("Mon, 21 Oct 2024 01:02:03 +0000")},
    {"November", at(2024, 11, 30, 1, 2, 3, QTimeZone(0)), QStringLiteral("Sat, 30 Nov 2024 01:02:03 +0000")},
    {"YearBelowOneThousand", at(999, 1, 4, 1, 2, 3, QTimeZone(0)), QStringLiteral("Fri, 4 Jan 0999 01:02:03 +0000")},
};

INSTANTIATE_TEST_SUITE_P(Times, InternetDateTimeTest, ::testing::ValuesIn(DateCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each word is written low byte first, so 0x04030201 becomes 01 02 03 04; decoding gives back both
// position and length.
TEST(LogIndexEntryTest, IsTwoLittleEndianWords)
{
    const QByteArray bytes = encodeLogIndexEntry({0x04030201u, 0xA0B0C0D0u});
    EXPECT_EQ(bytes, QByteArray("\x01\x02\x03\x04\xD0\xC0\xB0\xA0", 8));
    const LogIndexEntry entry = decodeLogIndexEntry(bytes);
    EXPECT_EQ(entry.position, 0x04030201u);
    EXPECT_EQ(entry.length, 0xA0B0C0D0u);
}

} // namespace
