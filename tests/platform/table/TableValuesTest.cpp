/*
 * Tests the value rules of a Table built from every field type, starting with one row named
 * "first". It covers conversion of set values to the field type, or refusal with ValueError that
 * leaves the old value; change signals and the modified flag; the id field and unknown names; the
 * required Name field; defaults and insert signals on append; ids that are never given again;
 * copying rows along with the id counter; display text; text search; and ordering by several
 * fields.
 */
#include "TableFixtures.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>
#include <limits>

using table::Table;
using table::ValueError;

namespace {

// One setValue attempt on the fixture row. A refused case expects ValueError and an unchanged
// value; any other case gives the stored value and its metatype.
struct ConversionCase {
    const char *name;
    const char *field;
    QVariant input;
    QVariant stored; // invalid: the field ends up null
    bool refused = false;
};

// The same wall time on 5 March, milliseconds included, with a fixed UTC offset in seconds; a
// round trip must keep both the offset and the milliseconds.
QDateTime march5(int offsetSeconds)
{
    return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123), QTimeZone(offsetSeconds));
}

// The cases run in order on one row, so a refused case compares against whatever the case before
// it left. Integer text may carry blanks but no letters; fractions refuse, and so does an unsigned
// value above the qint64 maximum. Boolean text accepts True, False, 1 or 0. Name keeps 10
// characters: the emoji takes two UTF-16 units, so "123456789" plus the emoji keeps only the nine
// digits.
const ConversionCase kConversions[] = {
    {"integer from decimal text", "Count", QStringLiteral("42"), qlonglong(42)},
    {"integer from padded negative text", "Count", QStringLiteral(" -7 "), qlonglong(-7)},
    {"largest integer from text", "Count", QStringLiteral("9223372036854775807"),
     qlonglong(std::numeric_limits<qint64>::max())},
    {"integer from whole double", "Count", 3.0, qlonglong(3)},
    {"integer from empty text is null", "Count", QString(), {}},
    {"integer from null is null", "Count", QVariant(), {}},
    {"integer from text with letters", "Count", QStringLiteral("12abc"), {}, true},
    {"integer from fraction", "Count", 2.5, {}, true},
    {"integer from too big unsigned", "Count", quint64(std::numeric_limits<quint64>::max()), {}, true},
    {"boolean from True", "Flag", QStringLiteral("True"), true},
    {"boolean from False", "Flag", QStringLiteral("False"), false},
    {"boolean from 1", "Flag", QStringLiteral("1"), true},
    {"boolean from 0", "Flag", QStringLiteral("0"), false},
    {"boolean from bool", "Flag", true, true},
    {"boolean from yes", "Flag", QStringLiteral("yes"), {}, true},
    {"boolean from 2", "Flag", 2, {}, true},
    {"float from text", "Ratio", QStringLiteral("2.5"), 2.5},
    {"float from integer", "Ratio", 7, 7.0},
    {"float from words", "Ratio", QStringLiteral("abc"), {}, true},
    {"float from NaN", "Ratio", std::numeric_limits<double>::quiet_NaN(), {}, true},
    {"date-time from ISO text with offset", "When", QStringLiteral("2024-03-05T07:08:09.123+02:00"),
     march5(2 * 3600)},
    {"date-time from date-time", "When", march5(-5 * 3600), march5(-5 * 3600)},
    {"date-time from words", "When", QStringLiteral("not a date"), {}, true},
    {"string cut to its size", "Name", QStringLiteral("abcdefghijklmno"), QStringLiteral("abcdefghij")},
    {"Cyrillic string cut to its size", "Name", QStringLiteral("Привет мир, это тест"),
     QStringLiteral("Привет мир")},
    {"cut keeps a character whole", "Name", QStringLiteral("123456789\U0001F600"), QStringLiteral("123456789")},
    {"string from number", "Name", 12, QStringLiteral("12")},
    {"string from list", "Name", QVariantList{1, 2}, {}, true},
    {"memo keeps every character", "Note", QString(QStringLiteral("x")).repeated(5000),
     QString(QStringLiteral("x")).repeated(5000)},
};

class TableValues : public ::testing::Test {
protected:
    Table table{QStringLiteral("Sample"), tabletest::everyTypeFields()};
    // Member initializers run in order, so this append happens after the table is built; the row
    // is 0 and gets id 1.
    int row = table.append({{QStringLiteral("Name"), QStringLiteral("first")}});
};

TEST_F(TableValues, SetValueConvertsToTheFieldTypeOrRefuses)
{
    for (const ConversionCase &c : kConversions) {
        SCOPED_TRACE(c.name);
        const int field = table.field(QString::fromLatin1(c.field));
        const QVariant before = table.value(row, field);
        if (c.refused) {
            EXPECT_THROW(table.setValue(row, field, c.input), ValueError);
            EXPECT_EQ(table.value(row, field), before);
            continue;
        }
        table.setValue(row, field, c.input);
        const QVariant stored = table.value(row, field);
        EXPECT_EQ(stored.isValid(), c.stored.isValid());
        if (c.stored.isValid()) {
            // The metatype is checked on its own, so 42 must come back as qlonglong and 7 as
            // double, not as any equal number.
            EXPECT_EQ(stored.metaType(), c.stored.metaType());
            EXPECT_EQ(stored, c.stored);
        }
    }
}

// "count" finds Count regardless of case. Count goes from its default 0 to 5, and the text "5"
// then converts to the same value, so only the first call signals, carrying the row and the field
// index.
TEST_F(TableValues, ChangeSignalsOnceAndMarksModified)
{
    table.setModified(false);
    QSignalSpy changed(&table, &Table::valueChanged);
    table.setValue(row, QStringLiteral("count"), 5);
    table.setValue(row, QStringLiteral("Count"), QStringLiteral("5"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), row);
    EXPECT_EQ(changed[0][1].toInt(), table.field(QStringLiteral("Count")));
    EXPECT_TRUE(table.isModified());
}

// setValue and append both refuse the id field and unknown names; the refused appends add no row,
// and the first row keeps id 1.
TEST_F(TableValues, RefusesWritingTheIdAndUnknownFields)
{
    EXPECT_THROW(table.setValue(row, QStringLiteral("id"), 7), ValueError);
    EXPECT_THROW(table.setValue(row, QStringLiteral("Missing"), 7), ValueError);
    EXPECT_THROW(table.append({{QStringLiteral("Name"), QStringLiteral("x")}, {QStringLiteral("id"), 9}}),
                 ValueError);
    EXPECT_THROW(table.append({{QStringLiteral("Name"), QStringLiteral("x")}, {QStringLiteral("Nope"), 1}}),
                 ValueError);
    EXPECT_EQ(table.id(row), 1);
    EXPECT_EQ(table.rowCount(), 1);
}

// Name must be given and hold non-empty text; blanks count as text, and "NAME" matches regardless
// of case.
TEST_F(TableValues, RequiredFieldMustHoldAValue)
{
    struct Case {
        const char *name;
        QVariantMap values;
        bool appended;
    };
    const Case cases[] = {
        {"not named", {{QStringLiteral("Count"), 1}}, false},
        {"null", {{QStringLiteral("Name"), QVariant()}}, false},
        {"empty text", {{QStringLiteral("Name"), QString()}}, false},
        {"blanks are text", {{QStringLiteral("Name"), QStringLiteral("  ")}}, true},
        {"named", {{QStringLiteral("NAME"), QStringLiteral("x")}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int rowsBefore = table.rowCount();
        const qint64 nextIdBefore = table.nextId();
        if (c.appended) {
            // On success, append returns the new row's index, which equals the former row count,
            // and uses up one id. A refused append leaves both the rows and nextId as they were.
            EXPECT_EQ(table.append(c.values), rowsBefore);
            EXPECT_EQ(table.nextId(), nextIdBefore + 1);
        } else {
            EXPECT_THROW(table.append(c.values), ValueError);
            EXPECT_EQ(table.rowCount(), rowsBefore);
            EXPECT_EQ(table.nextId(), nextIdBefore);
        }
    }
    // Clearing a required field on an existing row is refused just as on append.
    EXPECT_THROW(table.setValue(row, QStringLiteral("Name"), QString()), ValueError);
    EXPECT_EQ(table.text(row, QStringLiteral("Name")), QStringLiteral("first"));
}

// Both signals carry the new row index, 1. Count defaults to 0 and Flag to false, while Note and
// When start null.
TEST_F(TableValues, AppendGivesDefaultsAndSignalsThePosition)
{
    QSignalSpy aboutToInsert(&table, &Table::rowAboutToBeInserted);
    QSignalSpy inserted(&table, &Table::rowInserted);
    const int second = table.append({{QStringLiteral("Name"), QStringLiteral("second")}});
    EXPECT_EQ(second, 1);
    ASSERT_EQ(aboutToInsert.count(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(aboutToInsert[0][0].toInt(), 1);
    EXPECT_EQ(inserted[0][0].toInt(), 1);
    EXPECT_EQ(table.id(second), 2);
    EXPECT_EQ(table.value(second, QStringLiteral("Count")), QVariant(qlonglong(0)));
    EXPECT_EQ(table.value(second, QStringLiteral("Flag")), QVariant(false));
    EXPECT_FALSE(table.value(second, QStringLiteral("Note")).isValid());
    EXPECT_FALSE(table.value(second, QStringLiteral("When")).isValid());
}

// Rows 0 to 2 hold ids 1 to 3. Removing row 2 drops id 3: the next append gets id 4 at row 2, and
// id 3 is no longer found.
TEST_F(TableValues, IdsOfRemovedRowsAreNotGivenAgain)
{
    table.append({{QStringLiteral("Name"), QStringLiteral("b")}});
    table.append({{QStringLiteral("Name"), QStringLiteral("c")}});
    QSignalSpy aboutToRemove(&table, &Table::rowAboutToBeRemoved);
    QSignalSpy removed(&table, &Table::rowRemoved);
    table.removeRow(2);
    EXPECT_EQ(aboutToRemove.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(table.id(table.append({{QStringLiteral("Name"), QStringLiteral("d")}})), 4);
    EXPECT_EQ(table.rowOfId(4), 2);
    EXPECT_EQ(table.rowOfId(3), -1);

    QSignalSpy reset(&table, &Table::reset);
    // clear signals reset and empties the table but keeps the counter, so the next id is 5.
    table.clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.id(table.append({{QStringLiteral("Name"), QStringLiteral("e")}})), 5);
    // After clear and one append, only row 0 exists, so row 1 is out of range.
    EXPECT_THROW(table.removeRow(1), std::out_of_range);

    // Created anew, the table gives ids from 1 again.
    table.recreate();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.id(table.append({{QStringLiteral("Name"), QStringLiteral("f")}})), 1);
}

// After its first row is removed, the source holds only b, with id 2. The copy drops its own row,
// signals reset once and is not marked modified, while the source keeps its row.
TEST_F(TableValues, CopyTakesRowsIdsAndCounterButStaysApart)
{
    table.append({{QStringLiteral("Name"), QStringLiteral("b")}});
    table.removeRow(0);
    Table copy{QStringLiteral("Copy"), tabletest::everyTypeFields()};
    copy.append({{QStringLiteral("Name"), QStringLiteral("dropped")}});
    QSignalSpy reset(&copy, &Table::reset);
    copy.copyRowsFrom(table);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(copy.isModified());
    ASSERT_EQ(copy.rowCount(), 1);
    EXPECT_EQ(copy.id(0), 2);
    EXPECT_EQ(copy.text(0, QStringLiteral("Name")), QStringLiteral("b"));
    // The next id follows the original's counter, not the copied rows.
    EXPECT_EQ(copy.id(copy.append({{QStringLiteral("Name"), QStringLiteral("c")}})), 3);
    EXPECT_EQ(table.rowCount(), 1);

    // A table holding only an id field refuses rows from the sample table.
    Table other{QStringLiteral("Other"), {{QStringLiteral("id"), table::FieldType::AutoInc, 0, false, {}, {}}}};
    EXPECT_THROW(other.copyRowsFrom(table), ValueError);
}

// Integers show in full and null shows as empty text. Booleans show as True or False, and
// date-times show as ISO text without milliseconds. Non-ASCII text is kept as it is.
TEST_F(TableValues, TextIsWhatAViewShows)
{
    struct Case {
        const char *field;
        QVariant value;
        QString text;
    };
    const Case cases[] = {
        {"Count", qlonglong(-9000000000LL), QStringLiteral("-9000000000")},
        {"Count", QVariant(), QString()},
        {"Flag", true, QStringLiteral("True")},
        {"Flag", false, QStringLiteral("False")},
        {"When", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123)), QStringLiteral("2024-03-05T07:08:09")},
        {"Ratio", 2.5, QStringLiteral("2.5")},
        {"Note", QStringLiteral("Grüße"), QStringLiteral("Grüße")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        table.setValue(row, QString::fromLatin1(c.field), c.value);
        EXPECT_EQ(table.text(row, QString::fromLatin1(c.field)), c.text);
    }
    // The typed readers return the converted values.
    table.setValue(row, QStringLiteral("Count"), 12);
    table.setValue(row, QStringLiteral("Flag"), true);
    EXPECT_EQ(table.integer(row, QStringLiteral("Count")), 12);
    EXPECT_TRUE(table.boolean(row, QStringLiteral("Flag")));
}

// Rows are first, Spam with Flag set, and spam. The default comparison is case-sensitive, so
// "spam" is row 2. Ignoring case, the search from 0 stops at row 1, and a search starting at 2
// includes row 2. Flag matches by its shown text "True", and no match gives -1.
TEST_F(TableValues, FindRowComparesShownText)
{
    table.append({{QStringLiteral("Name"), QStringLiteral("Spam")}, {QStringLiteral("Flag"), true}});
    table.append({{QStringLiteral("Name"), QStringLiteral("spam")}});
    EXPECT_EQ(table.findRow(QStringLiteral("Name"), QStringLiteral("spam")), 2);
    EXPECT_EQ(table.findRow(QStringLiteral("Name"), QStringLiteral("SPAM"), 0, Qt::CaseInsensitive), 1);
    EXPECT_EQ(table.findRow(QStringLiteral("Name"), QStringLiteral("SPAM"), 2, Qt::CaseInsensitive), 2);
    EXPECT_EQ(table.findRow(QStringLiteral("Flag"), QStringLiteral("True")), 1);
    EXPECT_EQ(table.findRow(QStringLiteral("Name"), QStringLiteral("ham")), -1);
}

// Rows are b/10/true, a/9/false, B/null/true, a/8/true and c/100/false. Counts sort as null, 8, 9,
// 10, 100, giving 2, 3, 1, 0, 4. Names sort case-sensitively with capitals first, giving B, a, a,
// b, c. The two a rows keep insertion order (1, 3) unless Count orders them (8 before 9, giving 3,
// 1).
TEST(TableOrder, OrderedRowsSortsByTypeAndKeepsTiesInInsertionOrder)
{
    Table table(QStringLiteral("Sample"), tabletest::everyTypeFields());
    struct Row {
        const char *name;
        QVariant count;
        bool flag;
    };
    const Row rows[] = {
        {"b", 10, true}, {"a", 9, false}, {"B", QVariant(), true}, {"a", 8, true}, {"c", 100, false},
    };
    for (const Row &r : rows)
        table.append({{QStringLiteral("Name"), QString::fromLatin1(r.name)},
                      {QStringLiteral("Count"), r.count},
                      {QStringLiteral("Flag"), r.flag}});
    struct Case {
        const char *name;
        QStringList fields;
        QList<int> order;
    };
    const Case cases[] = {
        {"no field keeps table order", {}, {0, 1, 2, 3, 4}},
        {"integers numerically, null first", {QStringLiteral("Count")}, {2, 3, 1, 0, 4}},
        {"text case-sensitively, equal names in insertion order", {QStringLiteral("Name")}, {2, 1, 3, 0, 4}},
        {"false before true", {QStringLiteral("Flag")}, {1, 4, 0, 2, 3}},
        {"second field breaks ties", {QStringLiteral("Flag"), QStringLiteral("Name")}, {1, 4, 2, 3, 0}},
        {"second field orders equal names", {QStringLiteral("Name"), QStringLiteral("Count")}, {2, 3, 1, 0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.orderedRows(c.fields), c.order);
    }
    // An unknown field name is refused instead of ignored.
    EXPECT_THROW(table.orderedRows({QStringLiteral("Nope")}), ValueError);
}

} // namespace
