/*
 * Checks how TConnections builds its list from items loaded before, the entries a phonebook lists,
 * and a LAN item it adds when none is named so. Each test gives the list a FakePhonebook set up
 * with entries and a result code. It then calls Refresh, FindByName, Clear or the progress
 * callback and compares the items, or what the phonebook recorded (capacities asked for, handles
 * hung up). In the expected texts kind 0 marks a listed item, 1 the LAN item and 2 an item the
 * phonebook did not list.
 */
#include "collections/Connections.h"

#include "CollectionsTestSupport.h"

namespace collections::testing {
namespace {

using Layout = TCoollection::Layout;

// The list as "name:kind" texts in order.
QString shown(const TConnections &list)
{
    QStringList items;
    for (int i = 0; i < list.Count(); ++i)
        items << QStringLiteral("%1:%2").arg(list.Items(i)->Name).arg(int(list.Items(i)->Kind));
    return items.join(u'|');
}

// One refresh scenario; expected is the text shown() gives for the list afterwards.
struct RefreshCase {
    const char *name;
    QStringList inFile;    // items loaded before the refresh
    QStringList phonebook; // entries the phonebook lists
    int result;            // the phonebook's answer
    QString expected;
};

// Google Test prints a parameter through this overload, so a failing case shows its name.
void PrintTo(const RefreshCase &c, std::ostream *out)
{
    *out << c.name;
}

// Names match ignoring ASCII case only: "lan" is the LAN item and "dial a" takes the entry "DIAL
// A" but keeps its own spelling, while "Büro" and "BÜRO" stay two items. A listed entry with no
// item is appended, and an unlisted item stays with kind 2. On PhonebookUnavailable or another
// nonzero result every loaded item gets kind 2 and no entry is added, yet LAN is still added after
// the loaded items if absent.
const RefreshCase refreshCases[] = {
    {"FirstStartTwoEntries", {}, {"Dial A", "Dial B"}, 0, "LAN:1|Dial A:0|Dial B:0"},
    {"RemovedEntryStaysNotFound", {"LAN", "Old", "Dial A"}, {"Dial A"}, 0, "LAN:1|Old:2|Dial A:0"},
    {"NewEntryAppended", {"LAN", "Dial A"}, {"Dial B", "Dial A"}, 0, "LAN:1|Dial A:0|Dial B:0"},
    {"LowercaseLanCountsAsLan", {"Dial A", "lan"}, {"Dial A"}, 0, "Dial A:0|lan:1"},
    {"EntryDifferingInCaseUpdatesItem", {"LAN", "dial a"}, {"DIAL A"}, 0, "LAN:1|dial a:0"},
    {"OnlyAsciiLettersFolded", {"LAN", QStringLiteral(u"Büro")}, {QStringLiteral(u"BÜRO")}, 0,
     QStringLiteral(u"LAN:1|Büro:2|BÜRO:0")},
    {"LibraryMissingKeepsFileItems", {"Dial A", "Dial B"}, {"Dial A"}, os::PhonebookUnavailable,
     "Dial A:2|Dial B:2|LAN:1"},
    {"ListingErrorLeavesNoPhonebookKind", {"LAN", "Dial A"}, {"Dial A"}, 632, "LAN:1|Dial A:2"},
    {"EmptyPhonebook", {}, {}, 0, "LAN:1"},
};

class RefreshTest : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshTest, KindsAfterRefresh)
{
    const RefreshCase &c = GetParam();
    FakePhonebook phonebook;
    phonebook.entries = c.phonebook;
    phonebook.result = c.result;
    TConnections list(Layout::Headerless, phonebook);
    // Loaded items start as kind Phonebook, so a 2 in the result can only come from Refresh
    // marking an unlisted item.
    for (const QString &name : c.inFile) {
        TConnection *item = list.Add();
        item->Name = name;
        item->Kind = ConnectionKind::Phonebook; // as left by an earlier refresh
    }
    list.Refresh(TConnections::ProxyPhonebookEntries);
    EXPECT_EQ(shown(list), c.expected);
    // The phonebook is asked exactly once, with the capacity passed to Refresh, even when it
    // reports an error.
    EXPECT_EQ(phonebook.capacities, QList<int>{TConnections::ProxyPhonebookEntries});
}

INSTANTIATE_TEST_SUITE_P(Phonebook, RefreshTest, ::testing::ValuesIn(refreshCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct CapacityCase {
    const char *name;
    int capacity;
    int entries;
    int expectedPhonebookItems;
};

void PrintTo(const CapacityCase &c, std::ostream *out)
{
    *out << c.name;
}

// A listing that needs more room than the capacity yields no entries at all, not the first ones
// that fit: 255 entries fit the proxy capacity but 256 do not, and 256 fit the desktop capacity
// but 257 do not.
const CapacityCase capacityCases[] = {
    {"ProxyFull", TConnections::ProxyPhonebookEntries, 255, 255},
    {"ProxyOverflowListsNothing", TConnections::ProxyPhonebookEntries, 256, 0},
    {"DesktopFull", TConnections::DesktopPhonebookEntries, 256, 256},
    {"DesktopOverflowListsNothing", TConnections::DesktopPhonebookEntries, 257, 0},
};

class RefreshCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(RefreshCapacityTest, EntriesTaken)
{
    const CapacityCase &c = GetParam();
    FakePhonebook phonebook;
    for (int i = 1; i <= c.entries; ++i)
        phonebook.entries << QStringLiteral("Dial %1").arg(i);
    TConnections list(Layout::Header, phonebook);
    list.Refresh(c.capacity);
    int phonebookItems = 0;
    for (int i = 0; i < list.Count(); ++i)
        phonebookItems += list.Items(i)->Kind == ConnectionKind::Phonebook;
    EXPECT_EQ(phonebookItems, c.expectedPhonebookItems);
    // The one item beyond the listed entries is LAN, added even when the overflow lists nothing.
    EXPECT_EQ(list.Count(), 1 + c.expectedPhonebookItems);
}

INSTANTIATE_TEST_SUITE_P(Phonebook, RefreshCapacityTest, ::testing::ValuesIn(capacityCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RefreshEdgeTest, SystemPhonebookKeepsLanAndFileItems)
{
    // Built without a phonebook argument, the list still refreshes: the item added before is
    // marked 2 and LAN follows it.
    TConnections list(Layout::Header);
    list.Add()->Name = "Dial A";
    list.Refresh(TConnections::DesktopPhonebookEntries);
    EXPECT_EQ(shown(list), "Dial A:2|LAN:1");
}

// A second Refresh after the entry has left the phonebook keeps the item as kind 2 and does not
// add LAN twice.
TEST(RefreshEdgeTest, RepeatedRefreshAddsNothing)
{
    FakePhonebook phonebook;
    phonebook.entries = QStringList{"Dial A"};
    TConnections list(Layout::Headerless, phonebook);
    list.Refresh(TConnections::ProxyPhonebookEntries);
    phonebook.entries.clear();
    list.Refresh(TConnections::ProxyPhonebookEntries);
    EXPECT_EQ(shown(list), "LAN:1|Dial A:2");
}

struct FindCase {
    const char *name;
    QString query;
    int expectedIndex; // -1 for none
};

void PrintTo(const FindCase &c, std::ostream *out)
{
    *out << c.name;
}

// Items 2 and 3 differ only in ASCII case and item 1 holds a non-ASCII letter, so the cases can
// tell the two kinds of folding apart.
const QStringList findItems{"LAN", QStringLiteral(u"Dial-Up ä"), "Isdn", "ISDN", "A[1]"};

// The whole name is compared, so a prefix, a trailing blank or the empty query finds nothing. "["
// and "{" differ in ASCII by the same bit as a letter's two cases, yet "a{1}" does not find
// "A[1]": only letters fold. Of two equal names the earlier item is returned.
const FindCase findCases[] = {
    {"Exact", "LAN", 0},
    {"AsciiCaseIgnored", "lAn", 0},
    {"AsciiFoldedOtherKept", QStringLiteral(u"DIAL-UP ä"), 1},
    {"NonAsciiCaseCounts", QStringLiteral(u"Dial-Up Ä"), -1},
    {"FirstOfEqualNamesWins", "isdn", 2},
    {"BracketIsNoLetter", "a{1}", -1},
    {"TrailingBlankCounts", "LAN ", -1},
    {"PrefixIsNoMatch", "LA", -1},
    {"Empty", "", -1},
};

class FindByNameTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindByNameTest, ItemFound)
{
    const FindCase &c = GetParam();
    FakePhonebook phonebook;
    TConnections list(Layout::Headerless, phonebook);
    for (const QString &name : findItems)
        list.Add()->Name = name;
    TConnection *found = list.FindByName(c.query);
    EXPECT_EQ(found, c.expectedIndex < 0 ? nullptr : list.Items(c.expectedIndex));
}

INSTANTIATE_TEST_SUITE_P(CaseRule, FindByNameTest, ::testing::ValuesIn(findCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Clear hangs up each nonzero handle in item order and skips handles of 0. Items added afterwards
// are hung up when the list is destroyed at the end of the inner block, except the one added with
// no handle set.
TEST(ConnectionLifetimeTest, ConnectionsHeldAreHungUpWithTheList)
{
    FakePhonebook phonebook;
    {
        TConnections list(Layout::Headerless, phonebook);
        for (const quint32 handle : {0u, 77u, 0u, 99u})
            list.Add()->Handle = handle;
        list.Clear();
        EXPECT_EQ(phonebook.hungUp, (QList<quint32>{77, 99}));
        list.Add()->Handle = 5;
        list.Add();
    }
    EXPECT_EQ(phonebook.hungUp, (QList<quint32>{77, 99, 5}));
}

// Refresh on an empty phonebook leaves only LAN and Dial A follows it, so the callback set
// afterwards still reaches both. Each item passes its four values through unchanged, the first
// here being its index.
TEST(ConnectionLifetimeTest, ProgressCallbackReachesEveryItem)
{
    FakePhonebook phonebook;
    TConnections list(Layout::Headerless, phonebook);
    list.Refresh(TConnections::ProxyPhonebookEntries);
    list.Add()->Name = "Dial A";
    QList<quint32> reports;
    list.SetProgressCallback([&reports](quint32 message, quint32 state, quint32 error, quint32 extended) {
        reports << message << state << error << extended;
    });
    for (int i = 0; i < list.Count(); ++i)
        list.Items(i)->progress(i, 1, 2, 3);
    EXPECT_EQ(reports, (QList<quint32>{0, 1, 2, 3, 1, 1, 2, 3}));
}

} // namespace
} // namespace collections::testing
