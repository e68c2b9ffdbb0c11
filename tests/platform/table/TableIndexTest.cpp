/*
 * Tests the ordering side of Table: sorting rows by SortKey lists, named indexes kept on the
 * table, and TableModel showing rows in a named index's order. The fixture builds five rows with
 * repeated names, repeated counts and one null count. The checks can therefore tell the sort
 * direction, where the null goes, and that ties keep insertion order. Index names are looked up
 * ignoring case. A refused name or index leaves the earlier state unchanged.
 */
#include "TableFixtures.h"

#include "platform/table/TableModel.h"

#include <QSignalSpy>

namespace {

using table::Index;
using table::SortKey;
using table::Table;
using table::ValueError;

// Rows whose names and counts tie in places, one count null, so that direction, null
// placement and tie order all show.
class TableIndexes : public ::testing::Test {
protected:
    TableIndexes()
    {
        struct Row {
            const char *name;
            QVariant count;
        };
        // The rows are 0 b/10, 1 a/9, 2 c/null, 3 a/10 and 4 d/1, and they get ids 1 to 5 in this
        // order.
        const Row rows[] = {{"b", 10}, {"a", 9}, {"c", QVariant()}, {"a", 10}, {"d", 1}};
        for (const Row &r : rows)
            table.append({{QStringLiteral("Name"), QString::fromLatin1(r.name)}, {QStringLiteral("Count"), r.count}});
    }

    // Turns row numbers into their Name texts, so orders can be compared as readable lists.
    QStringList names(const QList<int> &rows) const
    {
        QStringList shown;
        for (int row : rows)
            shown.append(table.text(row, QStringLiteral("Name")));
        return shown;
    }

    Table table{QStringLiteral("Sample"), tabletest::everyTypeFields()};
};

TEST_F(TableIndexes, DescendingKeysReverseTheOrderButNotTheTies)
{
    struct Case {
        const char *name;
        QList<SortKey> keys;
        QList<int> order;
    };
    // A SortKey is a field name with an optional descending flag, false if left out. Descending
    // Count gives 10 (row 0), 10 (row 3), 9, 1, then the null last, hence {0,3,1,4,2}. Name
    // ascending with Count descending puts the two "a" rows as row 3 (10) before row 1 (9), hence
    // {3,1,0,2,4}.
    const Case cases[] = {
        {"descending integers, null last, equal counts in insertion order",
         {{QStringLiteral("Count"), true}}, {0, 3, 1, 4, 2}},
        {"descending text, equal names in insertion order", {{QStringLiteral("Name"), true}}, {4, 2, 0, 1, 3}},
        {"descending id is the reverse of arrival", {{QStringLiteral("id"), true}}, {4, 3, 2, 1, 0}},
        {"ascending name, then descending count", {{QStringLiteral("Name")}, {QStringLiteral("Count"), true}},
         {3, 1, 0, 2, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.orderedRows(c.keys), c.order);
    }
}

TEST_F(TableIndexes, NamedIndexesAreFoundIgnoringCaseAndOrderTheRows)
{
    table.addIndex({QStringLiteral("name_asc"), {{QStringLiteral("Name")}}});
    table.addIndex({QStringLiteral("name_desc"), {{QStringLiteral("Name"), true}}});
    EXPECT_EQ(table.indexNames(), (QStringList{QStringLiteral("name_asc"), QStringLiteral("name_desc")}));
    // With no current index set, currentIndex is an empty QString and indexedRows gives the
    // insertion order.
    EXPECT_EQ(table.currentIndex(), QString());
    EXPECT_EQ(names(table.indexedRows()), (QStringList{"b", "a", "c", "a", "d"})) << "no index: insertion order";

    QSignalSpy changed(&table, &Table::currentIndexChanged);
    // The name is found ignoring case, but currentIndex reports the spelling it was added under.
    table.setCurrentIndex(QStringLiteral("NAME_DESC"));
    EXPECT_EQ(table.currentIndex(), QStringLiteral("name_desc"));
    EXPECT_EQ(names(table.indexedRows()), (QStringList{"d", "c", "b", "a", "a"}));
    table.setCurrentIndex(QStringLiteral("name_desc"));
    EXPECT_EQ(changed.count(), 1) << "choosing the current index again is no change";

    EXPECT_THROW(table.setCurrentIndex(QStringLiteral("count_asc")), ValueError);
    EXPECT_EQ(table.currentIndex(), QStringLiteral("name_desc")) << "a refused name leaves the index as it was";
}

// "ID" clashes with the existing "id" because names are compared ignoring case. An unknown field
// and an empty name are refused too. Only the first index remains.
TEST_F(TableIndexes, RefusesAnIndexItCannotKeep)
{
    table.addIndex({QStringLiteral("id"), {{QStringLiteral("id")}}});
    EXPECT_THROW(table.addIndex({QStringLiteral("ID"), {{QStringLiteral("Name")}}}), ValueError) << "name in use";
    EXPECT_THROW(table.addIndex({QStringLiteral("x"), {{QStringLiteral("Nope")}}}), ValueError) << "unknown field";
    EXPECT_THROW(table.addIndex({QString(), {{QStringLiteral("Name")}}}), ValueError) << "no name";
    EXPECT_EQ(table.indexNames(), QStringList{QStringLiteral("id")});
}

TEST_F(TableIndexes, ModelShowsTheRowsInTheOrderOfANamedIndex)
{
    table.addIndex({QStringLiteral("count_desc"), {{QStringLiteral("Count"), true}}});
    table::TableModel model(&table);
    model.addFieldColumn(QStringLiteral("Name"));
    model.setIndex(QStringLiteral("count_desc"));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row, 0).data().toString());
    // This matches the descending-Count order {0,3,1,4,2} from the first test, seen through the
    // model's single Name column.
    EXPECT_EQ(shown, (QStringList{"b", "a", "a", "d", "c"}));
    EXPECT_THROW(model.setIndex(QStringLiteral("nope")), ValueError);
}

} // namespace
