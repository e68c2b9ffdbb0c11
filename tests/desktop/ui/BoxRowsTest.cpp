/*
 * Tests the helpers behind the mail box views that need no widgets: the display name taken from a
 * From value, the rows a click ticks going upwards, the senders not yet known, and moving rows
 * between box tables. Each parametrised suite feeds a list of cases to one assertion, and each
 * generated test takes its name from the case's name field. The fixture builds InBox and DelBox
 * tables from the box field and index definitions, plus a friends name list. Tests append rows to
 * these tables and compare what the helpers return.
 */
#include "desktop/mail/DesktopTables.h"
#include "desktop/ui/BoxRows.h"
#include "filter/FilterTables.h"

#include <gtest/gtest.h>

namespace {

// from is the input; displayName is the expected result, where a null QString means no name is
// found.
struct DisplayNameCase {
    const char *name;
    QString from;
    QString displayName;
};

class DisplayNameTest : public ::testing::TestWithParam<DisplayNameCase> {};

TEST_P(DisplayNameTest, IsTakenFromTheSender)
{
    // Both sides are compared as std::string so that a failure prints readable text.
    EXPECT_EQ(desktop::addressBookDisplayName(GetParam().from).toStdString(), GetParam().displayName.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Froms, DisplayNameTest,
    ::testing::Values(
        DisplayNameCase{"Quoted", QStringLiteral("\"Doe, John\" <john@example.org>"), QStringLiteral("Doe, John")},
        DisplayNameCase{"QuotedBeforeAngle", QStringLiteral("Mr \"J\" <j@example.org>"), QStringLiteral("J")},
        DisplayNameCase{"QuoteLeftOpen", QStringLiteral("\"  Open end <o@example.org>"),
                        QStringLiteral("Open end <o@example.org>")},
        DisplayNameCase{"BeforeAngle", QStringLiteral("  John Doe   <john@example.org>"), QStringLiteral("John Doe")},
        DisplayNameCase{"AngleOnly", QStringLiteral("<john@example.org>"), QString()},
        DisplayNameCase{"Parenthesis", QStringLiteral("john@example.org ( John Doe )"), QStringLiteral("John Doe")},
        DisplayNameCase{"ParenthesisLeftOpen", QStringLiteral("john@example.org (John"), QStringLiteral("John")},
        DisplayNameCase{"AngleBeforeParenthesis", QStringLiteral("Jo (x) <jo@example.org>"), QStringLiteral("Jo (x)")},
        DisplayNameCase{"AddressOnly", QStringLiteral("john@example.org"), QString()},
        DisplayNameCase{"Empty", QString(), QString()},
        DisplayNameCase{"LoneQuote", QStringLiteral("\""), QString()}),
    [](const ::testing::TestParamInfo<DisplayNameCase> &info) { return std::string(info.param.name); });

// ticked is each row's tick state from top to bottom, clicked is the row index clicked, and rows
// are the expected indexes in ticking order from the click upwards.
struct UpwardsCase {
    const char *name;
    QList<bool> ticked;
    int clicked;
    QList<int> rows;
};

class TickUpwardsTest : public ::testing::TestWithParam<UpwardsCase> {};

TEST_P(TickUpwardsTest, StopsAtATickedRowOrTheFirst)
{
    EXPECT_EQ(desktop::rowsToTickUpwards(GetParam().ticked, GetParam().clicked), GetParam().rows);
}

// With no ticks, a click on row 2 gives 2, 1, 0. With row 1 ticked, a click on row 3 gives 3, 2. A
// clicked row that is already ticked, or one outside the list (1 in a one-row list, or -1), gives
// nothing, and rows below the click are never included.
INSTANTIATE_TEST_SUITE_P(
    Clicks, TickUpwardsTest,
    ::testing::Values(UpwardsCase{"NoneTicked", {false, false, false, false}, 2, {2, 1, 0}},
                      UpwardsCase{"StopsBelowTicked", {false, true, false, false}, 3, {3, 2}},
                      UpwardsCase{"ClickedTicked", {false, false, true}, 2, {}},
                      UpwardsCase{"FirstRow", {false, true}, 0, {0}},
                      UpwardsCase{"RowsBelowIgnored", {false, false, true}, 1, {1, 0}},
                      UpwardsCase{"OutsideRows", {false}, 1, {}},
                      UpwardsCase{"NoRow", {false}, -1, {}}),
    [](const ::testing::TestParamInfo<UpwardsCase> &info) { return std::string(info.param.name); });

// An InBox and a friends list as the data module has them.
class BoxRowsTest : public ::testing::Test {
protected:
    // Each table gets the indexes its box definition lists, so it matches the data module's
    // tables.
    BoxRowsTest()
    {
        for (const table::Index &index : desktop::boxIndexes(desktop::Box::InBox))
            inbox.addIndex(index);
        for (const table::Index &index : desktop::boxIndexes(desktop::Box::DelBox))
            delbox.addIndex(index);
    }
    // Returns the row index from append, not an id, because newSenders takes row indexes.
    int addFrom(const QString &from) { return inbox.append({{QStringLiteral("from"), from}}); }

    table::Table inbox{QStringLiteral("InBox"), desktop::boxFields(desktop::Box::InBox)};
    table::Table delbox{QStringLiteral("DelBox"), desktop::boxFields(desktop::Box::DelBox)};
    // Only the name field of the friends list is filled by these tests.
    table::Table friends{QStringLiteral("friends"), filter::nameListFields()};
};

TEST_F(BoxRowsTest, NewSendersLeaveOutKnownBlankAndRepeatedAddresses)
{
    friends.append({{QStringLiteral("name"), QStringLiteral("Known@Example.org")}});
    const QList<int> rows{addFrom(QStringLiteral("Ann <ann@example.org>")),
                          addFrom(QStringLiteral("known@example.ORG")),
                          addFrom(QStringLiteral("<>")),
                          addFrom(QStringLiteral("\"Ann again\" <ANN@example.org>")),
                          addFrom(QStringLiteral("bob@example.org"))};
    // Of the five rows, the known friend, the blank "<>" and the upper-case repeat of Ann drop
    // out. This leaves two lowercased addresses in first-seen order.
    EXPECT_EQ(desktop::newSenders(inbox, rows, friends),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")}));
    // A row whose sender is a friend gives no new sender.
    EXPECT_TRUE(desktop::newSenders(inbox, {rows[1]}, friends).isEmpty());
}

TEST_F(BoxRowsTest, AMovedRowTakesItsMessageAlongButNotItsTickActionOrReason)
{
    // A fixed UTC date lets the value that comes back compare exactly equal.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC);
    const QVariantMap message{{QStringLiteral("attachment"), true},
                              {QStringLiteral("from"), QStringLiteral("a@example.org")},
                              {QStringLiteral("to"), QStringLiteral("me@example.org")},
                              {QStringLiteral("subject"), QStringLiteral("Offer")},
                              {QStringLiteral("size"), 1234},
                              {QStringLiteral("date"), date},
                              {QStringLiteral("organization"), QStringLiteral("Org")},
                              {QStringLiteral("header"), QStringLiteral("Subject: Offer\r\n")},
                              {QStringLiteral("idaccount"), 7},
                              {QStringLiteral("messagenum"), 3}};
    // caught adds the tick, action and Prichina fields that only a DelBox row carries; message has
    // none of them.
    QVariantMap caught = message;
    caught.insert({{QStringLiteral("Selected"), true},
                   {QStringLiteral("idaction"), 3},
                   {QStringLiteral("Prichina"), QStringLiteral("Spam words")}});
    // moveRows works on ids, so the row indexes returned by append are turned into ids.
    const qint64 first = delbox.id(delbox.append(caught));
    const qint64 kept = delbox.id(delbox.append(message));

    // 999 has no row and is skipped, so one id comes back, and the moved row leaves delbox.
    const QList<qint64> moved = desktop::moveRows(delbox, {first, 999}, inbox);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(delbox.rowCount(), 1);
    // Removing the first row shifts the kept row up to index 0.
    EXPECT_EQ(delbox.rowOfId(kept), 0);
    const int inboxRow = inbox.rowOfId(moved.first());
    // Every message field arrives unchanged, and the key is printed if one differs.
    for (auto field = message.cbegin(); field != message.cend(); ++field)
        EXPECT_EQ(inbox.value(inboxRow, field.key()), field.value()) << field.key().toStdString();
    EXPECT_FALSE(inbox.boolean(inboxRow, QStringLiteral("Selected")));
    EXPECT_FALSE(inbox.value(inboxRow, QStringLiteral("idaction")).isValid());

    // The fourth argument gives field values that are set on the moved rows.
    const QList<qint64> back =
        desktop::moveRows(inbox, moved, delbox, {{QStringLiteral("Prichina"), QStringLiteral("By hand")}});
    const int delboxRow = delbox.rowOfId(back.first());
    EXPECT_EQ(delbox.text(delboxRow, QStringLiteral("Prichina")), QStringLiteral("By hand"));
    // The earlier action 3 was not carried through the inbox, so DelBox reads 0.
    EXPECT_EQ(delbox.integer(delboxRow, QStringLiteral("idaction")), 0);
    EXPECT_EQ(delbox.value(delboxRow, QStringLiteral("date")), date);
    EXPECT_TRUE(inbox.isEmpty());
}

} // namespace
