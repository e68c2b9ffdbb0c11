/*
 * Tests that BlackListIndex::firstRowIn returns the lowest row of the fixture's black-list table
 * whose entry occurs in a text, under its two comparison modes, and that its answers follow later
 * edits of that table. Each parameterised case appends its entries, builds the index over the
 * filled table and checks the result twice: against the expected row, and against a plain
 * row-by-row containment search built from the index's own entry(row) strings. The second test
 * builds the index over an empty table, then appends, edits and clears rows without building it
 * again.
 */
#include "FilterFixture.h"
#include "filter/BlackListIndex.h"

using filter::BlackListIndex;
using Comparison = filter::BlackListIndex::Comparison;

// One parameter set; entries become rows 0, 1, 2 … in the order listed, and firstRow is the
// expected result, with -1 meaning no entry occurs.
struct BlackListCase {
    const char *name;
    std::vector<const char16_t *> entries;
    Comparison comparison;
    const char16_t *text;
    int firstRow; // -1: none
};

class BlackListIndexTest : public FilterFixture, public ::testing::WithParamInterface<BlackListCase> {};

TEST_P(BlackListIndexTest, FindsTheFirstRowAsTheListCompares)
{
    const BlackListCase &c = GetParam();
    for (const char16_t *entry : c.entries)
        tables->blackList.append({{QStringLiteral("name"), QString::fromUtf16(entry)}});
    // The index is built after the rows are appended, so in these cases it sees the filled table
    // from the start.
    const BlackListIndex index(tables->blackList, c.comparison);
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(index.firstRowIn(text), c.firstRow);

    // The plain search the index stands for: the first row whose entry occurs.
    const Qt::CaseSensitivity cs
        = c.comparison == Comparison::AsStoredIgnoringCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // AsStoredIgnoringCase maps to a case-insensitive contains and TrimmedExactCase to a
    // case-sensitive one. Trimming is not redone here; it shows up through index.entry(row), which
    // returns the entry as the index compares it.
    int plain = -1;
    // The loop stops at the first hit, so the lowest row wins, not the entry that occurs earliest
    // in the text.
    for (int row = 0; row < tables->blackList.rowCount() && plain < 0; ++row) {
        const QString entry = index.entry(row);
        // Empty entries are skipped because QString::contains reports true for an empty needle,
        // which would make a blank row match every text.
        if (!entry.isEmpty() && text.contains(entry, cs))
            plain = row;
    }
    EXPECT_EQ(index.firstRowIn(text), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlackListIndexTest,
    ::testing::Values(
        BlackListCase{"EmptyList", {}, Comparison::AsStoredIgnoringCase, u"a@spam.biz", -1},
        BlackListCase{"DomainInsideALongerOne", {u"spammer.biz"}, Comparison::AsStoredIgnoringCase,
                      u"x@mail.SPAMMER.biz.ru", 0},
        BlackListCase{"DesktopKeepsALeadingBlank", {u" spammer.biz"}, Comparison::AsStoredIgnoringCase,
                      u"x@spammer.biz", -1},
        BlackListCase{"ProxyTrims", {u"  spammer.biz "}, Comparison::TrimmedExactCase, u"x@spammer.biz", 0},
        BlackListCase{"ProxyKeepsCase", {u"SPAMMER.BIZ"}, Comparison::TrimmedExactCase, u"x@spammer.biz", -1},
        BlackListCase{"BlankEntriesNeverMatch", {u"", u"   "}, Comparison::TrimmedExactCase, u"a b", -1},
        BlackListCase{"FirstRowWinsOverFirstInText", {u"zzz", u"biz", u"x@"}, Comparison::TrimmedExactCase,
                      u"x@spam.biz", 1},
        BlackListCase{"OverlappingEntries", {u"spam.bizz", u"am.b"}, Comparison::AsStoredIgnoringCase,
                      u"x@spam.biz", 1},
        BlackListCase{"CyrillicIgnoringCase", {u"РЕКЛАМА"}, Comparison::AsStoredIgnoringCase,
                      u"info@реклама.рф", 0},
        BlackListCase{"KelvinSignIgnoringCase", {u"kelvin"}, Comparison::AsStoredIgnoringCase,
                      u"x@\u212Aelvin.example", 0},
        BlackListCase{"DottedCapitalIAsQStringCompares", {u"istanbul"}, Comparison::AsStoredIgnoringCase,
                      u"x@\u0130stanbul.example", -1},
        BlackListCase{"SupplementaryLetters", {u"\U00010400"}, Comparison::AsStoredIgnoringCase,
                      u"x@\U00010428.example", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilterFixture, BlackListIndexFollowsEditsOfTheList)
{
    const BlackListIndex index(tables->blackList, Comparison::AsStoredIgnoringCase);
    const QString address = QStringLiteral("x@spam.biz");
    EXPECT_EQ(index.firstRowIn(address), -1);
    // append returns the new row's index, 0 here; row 1 then holds "spam.biz", so the answer moves
    // from -1 to 1, then to 0 once row 0 becomes "x@", and to -1 after clear.
    const int row = tables->blackList.append({{QStringLiteral("name"), QStringLiteral("other.org")}});
    tables->blackList.append({{QStringLiteral("name"), QStringLiteral("spam.biz")}});
    EXPECT_EQ(index.firstRowIn(address), 1);
    tables->blackList.setValue(row, QStringLiteral("name"), QStringLiteral("x@"));
    EXPECT_EQ(index.firstRowIn(address), 0);
    tables->blackList.clear();
    EXPECT_EQ(index.firstRowIn(address), -1);
}
