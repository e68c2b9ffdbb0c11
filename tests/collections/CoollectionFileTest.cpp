/*
 * Checks TConnections against files on disk in both layouts: Header starts with the "VER " marker
 * and a version before the count, and Headerless starts with the count. Every test works in a
 * fresh temporary folder through CollectionFileTest. A load that stops short keeps the items read,
 * returns a LoadReport telling how far it got and renames the file to a netconn.mfd.*.bad name;
 * damageNotice turns such a report into text. A save replaces the file whole, removes it for an
 * empty Header list, and reports a file it cannot create by its path.
 */
#include "collections/Connections.h"
#include "collections/DamagedFile.h"

#include "CollectionsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <utility>

namespace collections::testing {
namespace {

using Layout = TCoollection::Layout;

// Both files hold a count of 2 and the same two records; only the desktop one has the marker and
// version in front.
const QByteArray desktopFile = "VER " + hex("00000100 02000000") + connectionRecord("LAN") + connectionRecord("ISDN");
const QByteArray proxyFile = hex("02000000") + connectionRecord("LAN") + connectionRecord("ISDN");

class CollectionFileTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before it uses a folder that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name = QStringLiteral("netconn.mfd")) const { return dir.filePath(name); }

    void writeFile(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile() const
    {
        QFile file(path());
        // A file that cannot be opened reads as "<missing>", the text the save cases expect when
        // no file must be left.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Loads through a fresh list and returns only the names; the LoadReport is dropped.
    QStringList namesLoaded(Layout layout)
    {
        TConnections list(layout, phonebook);
        list.LoadFromFile(path());
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Items(i)->Name;
        return names;
    }

    QTemporaryDir dir;
    FakePhonebook phonebook;
};

struct FileCase {
    const char *name;
    Layout layout;
    QByteArray file; // "<missing>" for no file
    QStringList expected;
};

void PrintTo(const FileCase &c, std::ostream *out)
{
    *out << c.name;
}

// Headerless reads a file with a header too, while Header reads a headerless file as empty. A
// missing file, an empty one or a bare marker with nothing after it gives no items.
const FileCase fileCases[] = {
    {"DesktopReadsItsFile", Layout::Header, desktopFile, {"LAN", "ISDN"}},
    {"ProxyReadsItsFile", Layout::Headerless, proxyFile, {"LAN", "ISDN"}},
    {"ProxyReadsDesktopFile", Layout::Headerless, desktopFile, {"LAN", "ISDN"}},
    {"DesktopReadsProxyFileAsEmpty", Layout::Header, proxyFile, {}},
    {"DesktopMissingFile", Layout::Header, "<missing>", {}},
    {"ProxyMissingFile", Layout::Headerless, "<missing>", {}},
    {"DesktopEmptyFile", Layout::Header, "", {}},
    {"ProxyEmptyFile", Layout::Headerless, "", {}},
    {"ProxyBareMarker", Layout::Headerless, "VER ", {}},
};

class CollectionFileLoadTest : public CollectionFileTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CollectionFileLoadTest, ItemsLoaded)
{
    const FileCase &c = GetParam();
    if (c.file != "<missing>")
        writeFile(c.file);
    EXPECT_EQ(namesLoaded(c.layout), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CollectionFileLoadTest, ::testing::ValuesIn(fileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Even the layout that writes no version takes the one in the file: its four bytes read
// little-endian, so 00 00 02 00 gives 0x00020000.
TEST_F(CollectionFileTest, ProxyReadingDesktopFileTakesItsVersion)
{
    writeFile("VER " + hex("00000200 00000000"));
    TConnections list(Layout::Headerless, phonebook);
    list.LoadFromFile(path());
    EXPECT_EQ(list.FileVersion(), 0x00020000);
}

// After names come the expected LoadReport values: countRead tells whether the count was read,
// announced is that count, itemsRead includes an item read only in part, and lastItemPartial and
// bytesAfterItems flag a cut item and data left past the count.
struct DamageCase {
    const char *name;
    Layout layout;
    QByteArray file;
    QStringList names; // the items kept
    bool countRead;
    qint32 announced;
    int itemsRead;
    bool lastItemPartial;
    bool bytesAfterItems;
};

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

const QByteArray lanAndIsdn = connectionRecord("LAN") + connectionRecord("ISDN");

// In CutInAName the third name's length is read but only two of its bytes follow, so there is no
// third item and nothing is partial. In CutInAReservedBlock the last record lacks three bytes, so
// it counts in itemsRead and is partial. A count of 1 before two records leaves bytes after the
// items. A negative count or a missing marker leaves the count unread, with announced at 0.
const DamageCase damageCases[] = {
    // Of a name cut short nothing is read: there is no third item.
    {"CutInAName", Layout::Headerless, hex("03000000") + lanAndIsdn + stored("DSL").first(6), {"LAN", "ISDN"}, true, 3,
     2, false, false},
    {"CutInAReservedBlock", Layout::Headerless, hex("02000000") + lanAndIsdn.first(lanAndIsdn.size() - 3),
     {"LAN", "ISDN"}, true, 2, 2, true, false},
    {"LengthBeyondTheFile", Layout::Headerless, hex("02000000 ffffff7f") + "LAN" + zeros(16), {}, true, 2, 0, false,
     false},
    {"CountBelowTheItems", Layout::Headerless, hex("01000000") + lanAndIsdn, {"LAN"}, true, 1, 1, false, true},
    {"NegativeCount", Layout::Headerless, hex("feffffff") + lanAndIsdn, {}, false, 0, 0, false, false},
    {"ProxyBareMarker", Layout::Headerless, "VER ", {}, false, 0, 0, false, false},
    {"DesktopReadsProxyFile", Layout::Header, proxyFile, {}, false, 0, 0, false, false},
    {"DesktopCutInAnItem", Layout::Header, desktopFile.first(desktopFile.size() - 1), {"LAN", "ISDN"}, true, 2, 2, true,
     false},
};

class CollectionFileDamageTest : public CollectionFileTest, public ::testing::WithParamInterface<DamageCase> {};

// What was read stays in the list; the file is kept as it was under a name with the time,
// before any save could write over what was not read.
TEST_P(CollectionFileDamageTest, KeepsWhatWasReadAndSetsTheFileAside)
{
    const DamageCase &c = GetParam();
    writeFile(c.file);
    TConnections list(c.layout, phonebook);
    const LoadReport report = list.LoadFromFile(path());
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i)->Name;
    EXPECT_EQ(names, c.names);
    EXPECT_FALSE(report.complete());
    EXPECT_EQ(report.countRead, c.countRead);
    EXPECT_EQ(report.announced, c.announced);
    EXPECT_EQ(report.itemsRead, c.itemsRead);
    EXPECT_EQ(report.lastItemPartial, c.lastItemPartial);
    EXPECT_EQ(report.bytesAfterItems, c.bytesAfterItems);

    // The damaged file is renamed away, so nothing remains under its own name.
    EXPECT_FALSE(QFile::exists(path()));
    // Exactly one kept file matches the pattern, and the report gives it by its full path.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("netconn.mfd.*.bad")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(report.keptAs, dir.filePath(kept[0]));
    QFile keptFile(report.keptAs);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    // The kept file holds every byte as written, including those that were not read.
    EXPECT_EQ(keptFile.readAll(), c.file);
}

INSTANTIATE_TEST_SUITE_P(Files, CollectionFileDamageTest, ::testing::ValuesIn(damageCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CollectionFileTest, WholeFileStaysInPlace)
{
    // Both layouts run in one test and share the folder; each pass writes the file afresh.
    for (const auto &[layout, bytes] : {std::pair{Layout::Header, desktopFile}, std::pair{Layout::Headerless, proxyFile}}) {
        writeFile(bytes);
        TConnections list(layout, phonebook);
        const LoadReport report = list.LoadFromFile(path());
        // A file read to its end is complete, nothing is set aside and the file stays byte for
        // byte as written.
        EXPECT_TRUE(report.complete());
        EXPECT_EQ(report.keptAs, QString());
        EXPECT_EQ(readFile(), bytes);
    }
}

// In a notice: which items were read, which in part, which not, and where the file is.
TEST(DamageNoticeTest, NamesWhatWasAndWasNotRead)
{
    LoadReport report;
    report.countRead = true;
    report.announced = 5;
    report.itemsRead = 3;
    report.lastItemPartial = true;
    report.keptAs = QStringLiteral("/d/users.mfd.20261218-001500.bad");
    // Worked example: with 5 announced and 3 read, the last partial, 2 read whole (the first two
    // names), user 3 in part (the third name) and users 4 to 5 not at all. The two nouns are the
    // singular and plural used in the text.
    EXPECT_EQ(damageNotice(QStringLiteral("users.mfd"), report, {"ann", "bob", "carol"}, {"user", "users"}),
              "users.mfd does not read to its end: 2 of the 5 users it names read whole (ann, bob), user 3 read in "
              "part (carol), users 4 to 5 not read. It is kept as /d/users.mfd.20261218-001500.bad; the next save "
              "writes only what was read.");
    // Without a count the text names no items and ignores the other numbers; the kept path still
    // comes from the report.
    report.countRead = false;
    EXPECT_EQ(damageNotice(QStringLiteral("netconn.mfd"), report, {}, {"connection", "connections"}),
              "netconn.mfd does not read to its end: its count of connections cannot be read, so none was read. It "
              "is kept as /d/users.mfd.20261218-001500.bad; the next save writes only what was read.");
}

struct SaveFileCase {
    const char *name;
    Layout layout;
    QStringList names;
    QByteArray expected; // "<missing>" when no file must be left
};

void PrintTo(const SaveFileCase &c, std::ostream *out)
{
    *out << c.name;
}

// An empty list leaves no file in the Header layout, but in Headerless it writes four zero bytes,
// a count of 0.
const SaveFileCase saveFileCases[] = {
    {"DesktopWritesHeader", Layout::Header, {"LAN", "ISDN"}, desktopFile},
    {"ProxyWritesHeaderless", Layout::Headerless, {"LAN", "ISDN"}, proxyFile},
    {"DesktopEmptyRemovesFile", Layout::Header, {}, "<missing>"},
    {"ProxyEmptyWritesZeroCount", Layout::Headerless, {}, zeros(4)},
};

class CollectionFileSaveTest : public CollectionFileTest, public ::testing::WithParamInterface<SaveFileCase> {};

// Each case first finds a longer file in place, so a save that only overwrote would show.
TEST_P(CollectionFileSaveTest, FileLeftBehind)
{
    const SaveFileCase &c = GetParam();
    writeFile(desktopFile + proxyFile);
    TConnections list(c.layout, phonebook);
    for (const QString &name : c.names)
        list.Add()->Name = name;
    list.SaveToFile(path());
    // Comparing hex with spaces makes a failure show the bytes that differ.
    EXPECT_EQ(readFile().toHex(' '), c.expected.toHex(' '));
    // Hidden files are listed too, so any temporary file the save left behind would fail this
    // check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              c.expected == "<missing>" ? QStringList() : QStringList{"netconn.mfd"})
        << "nothing left beside the file";
}

INSTANTIATE_TEST_SUITE_P(Layouts, CollectionFileSaveTest, ::testing::ValuesIn(saveFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CollectionFileTest, DesktopEmptyWithoutFileIsNoError)
{
    // Saving an empty Header list where no file exists neither throws nor creates one.
    TConnections list(Layout::Header, phonebook);
    EXPECT_NO_THROW(list.SaveToFile(path()));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(CollectionFileTest, FileThatCannotBeCreatedNamesIt)
{
    for (const Layout layout : {Layout::Header, Layout::Headerless}) {
        TConnections list(layout, phonebook);
        list.Add()->Name = "LAN";
        // The folder in this path does not exist, so the file cannot be created in either layout.
        const QString target = path("no such folder/netconn.mfd");
        try {
            list.SaveToFile(target);
            ADD_FAILURE() << "no error for an uncreatable file";
        } catch (const CollectionFileError &error) {
            EXPECT_EQ(error.path(), target);
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(target)) << error.what();
        }
    }
}

// Taking a file that cannot be read for a missing one would let the next save replace
// every item it holds: in both layouts it is an error, and the file stays.
TEST_F(CollectionFileTest, UnreadableFile)
{
    // A folder under the file's name exists but cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("netconn.mfd")) << "a folder in place of the file cannot be read";
    for (const Layout layout : {Layout::Headerless, Layout::Header}) {
        TConnections list(layout, phonebook);
        // Loading throws instead of treating the folder as a missing file, and adds no items; the
        // folder is left in place.
        EXPECT_THROW(list.LoadFromFile(path()), CollectionFileError);
        EXPECT_EQ(list.Count(), 0);
    }
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

} // namespace
} // namespace collections::testing
