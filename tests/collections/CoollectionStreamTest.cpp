/*
 * Checks the byte form of collections through StreamWriter and StreamReader, without files. Each
 * save case fills a collection, compares the bytes SaveToStream writes, loads them into a fresh
 * collection and saves again, so every field, reserved ones included, must survive the round trip.
 * Each load case feeds plain or damaged bytes to LoadFromStream and compares what was kept. Kind
 * lets the same cases run for TConnections and for TCoollectionOf<TestUser>, whose users each hold
 * a nested collection of entries.
 */
#include "collections/Connections.h"

#include "CollectionsTestSupport.h"

#include <functional>

namespace collections::testing {
namespace {

using Layout = TCoollection::Layout;

// No test here calls Refresh; this phonebook only serves to build a TConnections.
FakePhonebook unusedPhonebook;

struct Kind {
    const char *label;
    // Builds an empty collection of this kind in the given layout.
    std::function<std::unique_ptr<TCoollection>(Layout)> make;
    // What a user of the collection sees: the items in order, one text each, joined by "|".
    std::function<QString(const TCoollection &)> show;
};

const Kind connections{
    "connections",
    [](Layout layout) { return std::make_unique<TConnections>(layout, unusedPhonebook); },
    [](const TCoollection &list) {
        QStringList shown;
        for (int i = 0; i < list.Count(); ++i)
            shown << static_cast<const TConnection *>(list.Items(i))->Name;
        return shown.join(u'|');
    }};

// A user shows as mailbox, its entries in brackets and the full name. An entry shows as
// login@connection:port, with " off" when not enabled and " r" plus the reserved byte when that is
// not 0, as in "c[l@LAN:110 r7]C".
const Kind users{
    "users",
    [](Layout layout) { return std::make_unique<TCoollectionOf<TestUser>>(layout); },
    [](const TCoollection &list) {
        QStringList shown;
        for (int i = 0; i < list.Count(); ++i) {
            const auto *user = static_cast<const TestUser *>(list.Items(i));
            QStringList entries;
            for (int e = 0; e < user->entries.Count(); ++e) {
                const TestEntry *entry = user->entries.Items(e);
                entries << QStringLiteral("%1@%2:%3%4%5")
                               .arg(entry->login, entry->connection)
                               .arg(entry->port)
                               .arg(entry->enabled ? "" : " off")
                               .arg(entry->reserved ? " r" + QString::number(entry->reserved) : "");
            }
            shown << user->mailbox + "[" + entries.join(u',') + "]" + user->fullName;
        }
        return shown.join(u'|');
    }};

// The reserved blocks default to all zero bytes.
void addConnection(TCoollection &list, const QString &name, Block8 reserved1 = {}, Block8 reserved2 = {})
{
    auto *item = static_cast<TConnection *>(list.Add());
    item->Name = name;
    item->reserved1 = reserved1;
    item->reserved2 = reserved2;
}

TestUser *addUser(TCoollection &list, const QString &mailbox, const QString &fullName)
{
    auto *user = static_cast<TestUser *>(list.Add());
    user->mailbox = mailbox;
    user->fullName = fullName;
    return user;
}

void addEntry(TestUser *user, const QString &connection, const QString &login, qint32 port, bool enabled)
{
    TestEntry *entry = user->entries.Add();
    entry->connection = connection;
    entry->login = login;
    entry->port = port;
    entry->enabled = enabled;
}

// An entry is stored as its connection name, one reserved byte, the login, then the port and the
// enabled flag given here in hex.
QByteArray entryRecord(const QByteArray &connection, const QByteArray &login, const char *portAndFlag)
{
    return stored(connection) + hex("00") + stored(login) + hex(portAndFlag);
}

struct SaveCase {
    const char *name;
    const Kind &kind;
    Layout layout;
    std::function<void(TCoollection &)> fill;
    QByteArray expected;
};

void PrintTo(const SaveCase &c, std::ostream *out)
{
    *out << c.name;
}

// The marker and the collection's own version, 0x00010000, ahead of the count.
const QByteArray header = "VER " + hex("00000100");

// A connection record is its name's length, the name as UTF-8 and two 8-byte reserved blocks:
// "Büro-ISDN" has 9 characters but 10 bytes, since ü takes two. A user record is the mailbox, the
// entry count, each entry and the full name. Numbers are little-endian, so port 110 is 6E000000,
// -1 is FFFFFFFF and 995 is E3030000.
const SaveCase saveCases[] = {
    {"HeaderOneLan", connections, Layout::Header, [](TCoollection &l) { addConnection(l, "LAN"); },
     "VER " + hex("00000100 01000000 03000000") + "LAN" + zeros(16)},
    {"HeaderlessOneLan", connections, Layout::Headerless,
     [](TCoollection &l) { addConnection(l, "LAN"); }, hex("01000000 03000000") + "LAN" + zeros(16)},
    {"HeaderEmpty", connections, Layout::Header, [](TCoollection &) {}, header + zeros(4)},
    {"HeaderlessEmpty", connections, Layout::Headerless, [](TCoollection &) {}, zeros(4)},
    {"OrderKept", connections, Layout::Headerless,
     [](TCoollection &l) {
         addConnection(l, "LAN");
         addConnection(l, "Dial B");
         addConnection(l, "Dial A");
     },
     hex("03000000") + connectionRecord("LAN") + connectionRecord("Dial B") + connectionRecord("Dial A")},
    {"ReservedBlocksKept", connections, Layout::Header,
     [](TCoollection &l) { addConnection(l, "", {1, 2, 3, 4, 5, 6, 7, 8}, {9, 0, 0, 0, 0, 0, 0, 10}); },
     header + hex("01000000 00000000 0102030405060708 090000000000000A")},
    {"NameAsUtf8", connections, Layout::Headerless,
     [](TCoollection &l) { addConnection(l, QStringLiteral(u"Büro-ISDN")); },
     hex("01000000 0A000000") + "B\xC3\xBCro-ISDN" + zeros(16)},
    {"UserWithEntries", users, Layout::Headerless,
     [](TCoollection &l) {
         TestUser *user = addUser(l, "anna", "Anna A");
         addEntry(user, "LAN", "a1", 110, true);
         addEntry(user, "Dial", "a2", -1, false);
     },
     hex("01000000") + stored("anna") + hex("02000000") + entryRecord("LAN", "a1", "6E000000 01")
         + entryRecord("Dial", "a2", "FFFFFFFF 00") + stored("Anna A")},
    {"UserWithoutEntries", users, Layout::Headerless,
     [](TCoollection &l) { addUser(l, "bob", ""); },
     hex("01000000") + stored("bob") + hex("00000000") + hex("00000000")},
    {"UsersInHeaderLayout", users, Layout::Header,
     [](TCoollection &l) {
         addUser(l, "a", "A");
         addEntry(addUser(l, "b", "B"), "LAN", "", 995, true);
     },
     header + hex("02000000") + stored("a") + zeros(4) + stored("A") + stored("b") + hex("01000000")
         + entryRecord("LAN", "", "E3030000 01") + stored("B")},
};

class CollectionSaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(CollectionSaveTest, BytesAsWrittenAndReadBack)
{
    const SaveCase &c = GetParam();
    auto written = c.kind.make(c.layout);
    c.fill(*written);
    StreamWriter out;
    written->SaveToStream(out);
    // Comparing hex with spaces makes a failure show the bytes that differ.
    EXPECT_EQ(out.bytes().toHex(' '), c.expected.toHex(' '));

    auto read = c.kind.make(c.layout);
    StreamReader in(c.expected);
    read->LoadFromStream(in);
    // The reader must take the bytes exactly, neither failing nor leaving any.
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(c.kind.show(*read), c.kind.show(*written));
    StreamWriter again;
    read->SaveToStream(again);
    EXPECT_EQ(again.bytes(), c.expected) << "every stored field, reserved ones included, is kept";
}

INSTANTIATE_TEST_SUITE_P(Layouts, CollectionSaveTest, ::testing::ValuesIn(saveCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct LoadCase {
    const char *name;
    const Kind &kind;
    Layout layout;
    QByteArray bytes;
    QString expected; // the loaded items as Kind::show gives them
};

void PrintTo(const LoadCase &c, std::ostream *out)
{
    *out << c.name;
}

const QByteArray lan = connectionRecord("LAN");
// isdn is 4 length bytes, 4 name bytes and 16 reserved bytes, so isdn.first(10) cuts inside the
// first reserved block and still yields a third ISDN item in HeaderTruncatedKeepsWhatWasRead.
const QByteArray isdn = connectionRecord("ISDN");
// A whole user with one entry, placed first so the nested cases show a fault in a later user
// leaves it intact. With a negative entry count the load ends there, so bob keeps no entries and
// no full name. A truncated entry keeps the fields before the cut, with port 0 and not enabled. A
// full name cut short is left empty.
const QByteArray annaUser = stored("anna") + hex("01000000") + entryRecord("LAN", "a1", "6E000000 01") + stored("Anna");

// The count is read as signed: zero, missing, cut or negative gives no items, one above the items
// keeps those present and one below ignores the rest. A zero byte ends a name's text but the load
// goes on to the next item. In the Header layout a lowercase marker, a cut header or a negative
// count gives nothing, while another version is still read.
const LoadCase loadCases[] = {
    // Counts.
    {"CountZero", connections, Layout::Headerless, zeros(4), ""},
    {"NoData", connections, Layout::Headerless, "", ""},
    {"CountCutShort", connections, Layout::Headerless, hex("010000"), ""},
    {"NegativeCount", connections, Layout::Headerless, hex("FFFFFFFF") + lan, ""},
    {"CountAboveItemsKeepsThem", connections, Layout::Headerless, hex("05000000") + lan + isdn, "LAN|ISDN"},
    {"HugeCount", connections, Layout::Headerless, hex("FFFFFF7F") + lan, "LAN"},
    {"CountBelowItemsIgnoresRest", connections, Layout::Headerless, hex("01000000") + lan + isdn, "LAN"},
    // A field cut short or corrupt ends the load; the item it belongs to stays with the
    // fields read before it, unless it read none.
    {"TruncatedItemKeptAsRead", connections, Layout::Headerless,
     hex("02000000") + lan + isdn.first(isdn.size() - 1), "LAN|ISDN"},
    {"TruncatedLengthIsNoItem", connections, Layout::Headerless, hex("02000000") + lan + hex("0400"), "LAN"},
    {"NegativeLengthEndsLoad", connections, Layout::Headerless,
     hex("03000000") + lan + hex("FFFFFFFF") + zeros(16) + isdn, "LAN"},
    {"LengthAboveReadableMaximumEndsLoad", connections, Layout::Headerless,
     hex("03000000") + lan + connectionRecord(QByteArray(MaxStringBytes + 1, 'x')) + isdn, "LAN"},
    {"LengthAtReadableMaximumRead", connections, Layout::Headerless,
     hex("01000000") + connectionRecord(QByteArray(MaxStringBytes, 'x')), QString(MaxStringBytes, u'x')},
    {"LengthBeyondFileEndsLoad", connections, Layout::Headerless,
     hex("02000000") + lan + hex("E8030000") + "ISDN", "LAN"},
    {"NameCutAtZeroByte", connections, Layout::Headerless,
     hex("02000000") + connectionRecord(QByteArray("LAN\0junk", 8)) + isdn, "LAN|ISDN"},
    // Header layout.
    {"HeaderRead", connections, Layout::Header, header + hex("02000000") + lan + isdn, "LAN|ISDN"},
    {"HeaderlessDataReadAsHeaderGivesNothing", connections, Layout::Header, hex("01000000") + lan, ""},
    {"LowercaseMarkerGivesNothing", connections, Layout::Header, "ver " + hex("00000100 01000000") + lan, ""},
    {"MarkerCutShort", connections, Layout::Header, "VER", ""},
    {"VersionCutShort", connections, Layout::Header, "VER " + hex("0000"), ""},
    {"HeaderCountCutShort", connections, Layout::Header, header + hex("01"), ""},
    {"HeaderNegativeCount", connections, Layout::Header, header + hex("00000080") + lan, ""},
    {"HeaderTruncatedKeepsWhatWasRead", connections, Layout::Header,
     header + hex("03000000") + lan + isdn + isdn.first(10), "LAN|ISDN|ISDN"},
    {"HeaderOtherVersionRead", connections, Layout::Header, "VER " + hex("02000000 01000000") + lan, "LAN"},
    // A nested collection.
    {"NestedCountZero", users, Layout::Headerless,
     hex("01000000") + stored("bob") + zeros(4) + stored("Bob"), "bob[]Bob"},
    {"NestedEntryFlagAnyByte", users, Layout::Headerless,
     hex("01000000") + stored("c") + hex("01000000") + stored("LAN") + hex("07") + stored("l")
         + hex("6E000000 02") + stored("C"),
     "c[l@LAN:110 r7]C"},
    // The count promises more entries than there are: the full name is read as the start
    // of another entry, which stays half-read.
    {"NestedAbsurdCountKeepsUser", users, Layout::Headerless,
     hex("02000000") + annaUser + stored("bob") + hex("FFFFFF7F") + entryRecord("LAN", "b", "6E000000 01")
         + stored("Bob"),
     "anna[a1@LAN:110]Anna|bob[b@LAN:110,@Bob:0 off]"},
    {"NestedNegativeCountKeepsUser", users, Layout::Headerless,
     hex("02000000") + annaUser + stored("bob") + hex("FEFFFFFF") + stored("Bob"), "anna[a1@LAN:110]Anna|bob[]"},
    {"NestedTruncatedEntryKeepsUserAndEntry", users, Layout::Headerless,
     hex("02000000") + annaUser + stored("bob") + hex("01000000") + stored("LAN") + hex("00") + stored("b"),
     "anna[a1@LAN:110]Anna|bob[b@LAN:0 off]"},
    {"NameAfterNestedCutShortKeepsUser", users, Layout::Headerless,
     hex("02000000") + annaUser + stored("bob") + hex("01000000") + entryRecord("LAN", "b", "6E000000 01")
         + hex("05000000") + "Bo",
     "anna[a1@LAN:110]Anna|bob[b@LAN:110]"},
};

class CollectionLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CollectionLoadTest, ItemsLoaded)
{
    const LoadCase &c = GetParam();
    auto list = c.kind.make(c.layout);
    StreamReader in(c.bytes);
    list->LoadFromStream(in);
    // Only the kept items are compared; whether the reader ended in failure is not checked here.
    EXPECT_EQ(c.kind.show(*list), c.expected);
}

INSTANTIATE_TEST_SUITE_P(HostileAndPlain, CollectionLoadTest, ::testing::ValuesIn(loadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CollectionVersionTest, FileVersionIsTheOneRead)
{
    TConnections list(Layout::Header, unusedPhonebook);
    // Version() is the collection's own version, and FileVersion() stays 0 until a load has read
    // one.
    EXPECT_EQ(list.Version(), 0x00010000);
    EXPECT_EQ(list.FileVersion(), 0);
    const QByteArray bytes = "VER " + hex("07000200 00000000");
    StreamReader in(bytes);
    list.LoadFromStream(in);
    // The version bytes 07 00 02 00 read little-endian as 0x00020007.
    EXPECT_EQ(list.FileVersion(), 0x00020007);
    // The file held a count of 0, so the save writes the header and a zero count.
    StreamWriter out;
    list.SaveToStream(out);
    EXPECT_EQ(out.bytes(), header + zeros(4)) << "the collection writes its own version";
}

} // namespace
} // namespace collections::testing
