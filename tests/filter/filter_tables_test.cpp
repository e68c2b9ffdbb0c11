/*
 * Tests how the filter tables are opened from their folder. On a first start the Action, Rules and
 * Fields tables get built-in rows that are written at once, and the user tables stay empty and
 * leave no file. A file whose content is not the expected table is kept as a copy ending in .bad
 * and then reseeded, with a notice that waits until a handler is set. A file that cannot be read
 * throws, stays as it is, and nothing is seeded over it. Replacing a file also waits for a
 * QLockFile placed next to it.
 */
#include "FilterFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <functional>

using namespace filter;

namespace {

// Collects the Name column of every row in row order, so a whole table can be compared as one
// QStringList.
QStringList names(const table::Table &table)
{
    QStringList out;
    for (int row = 0; row < table.rowCount(); ++row)
        out.append(table.text(row, QStringLiteral("Name")));
    return out;
}

// The file is overwritten with exactly these bytes. ASSERT_TRUE in a void helper returns only from
// the helper, so the calling test goes on, with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives a marker text instead of failing, so an unreadable file shows up as a plain mismatch
// against the expected bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}


} // namespace

using FilterTablesTest = FilterFixture;

// The built-in ids run from 1 to n in row order. The rows checked by text pin exact expressions,
// such as the $& placeholder in row 1 and the Cyrillic range in row 10.
TEST_F(FilterTablesTest, FirstStartSeedsBuiltInRowsAndLeavesUserTablesEmpty)
{
    EXPECT_EQ(names(tables->action),
              QStringList({"kill", "accept", "kill after error message", "kill and send header of the message"}));
    // These are ASSERTs so the id loops below never read past the end of a shorter table.
    ASSERT_EQ(tables->rules.rowCount(), 11);
    ASSERT_EQ(tables->fields.rowCount(), 13);
    for (int row = 0; row < 11; ++row)
        EXPECT_EQ(tables->rules.id(row), row + 1);
    for (int row = 0; row < 13; ++row)
        EXPECT_EQ(tables->fields.id(row), row + 1);

    EXPECT_EQ(tables->rules.text(1, "Name"), "Contains word");
    EXPECT_EQ(tables->rules.text(1, "RegularExpr"), "\\W$&\\W");
    EXPECT_EQ(tables->rules.text(3, "RegularExpr"), "^(.)*:(\\s)*$&(\\s)*\\Z");
    EXPECT_EQ(tables->rules.text(9, "FieldEnable"), "False");
    EXPECT_EQ(tables->rules.text(10, "Modifier"), "mg-ir-s");
    // fromUtf8 is needed because the expected expression holds non-ASCII letters.
    EXPECT_EQ(tables->rules.text(10, "RegularExpr"), QString::fromUtf8("^(.)*:([A-Z\\d\\sА-Я])+\\Z"));
    EXPECT_EQ(tables->fields.text(1, "RegularExpr"), "^To: (.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(tables->fields.text(5, "Name"), "Comments");
    EXPECT_EQ(tables->fields.text(5, "RegularExpr"), "^Comment:(.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(tables->fields.text(12, "RegularExpr"), "^X-Sieve:(.*)(\\r\\n\\s+(.*))*");

    for (table::Table *t : {&tables->category, &tables->expr, &tables->friends, &tables->blackList})
        EXPECT_EQ(t->rowCount(), 0) << t->name().toStdString();
    // The built-in rows are written at once; the tables without them leave no file.
    for (table::Table *t : {&tables->action, &tables->rules, &tables->fields}) {
        // A separate table with the same field list is loaded from the file, so the count shows
        // what was written to disk, not what is held in memory.
        table::Table onDisk(t->name(), t->fields());
        onDisk.load(tables->pathOf(*t));
        EXPECT_EQ(onDisk.rowCount(), t->rowCount()) << t->name().toStdString();
    }
    for (const QString &file : {CategoryFile, ExprFile, FriendsFile, BlackListFile})
        EXPECT_FALSE(QFile::exists(path(file))) << file.toStdString();
}

TEST_F(FilterTablesTest, BrokenOrForeignRulesFileIsSetAsideAndReseeded)
{
    struct Case {
        const char *name;
        QList<table::Field> fileFields; // empty: write `bytes` instead
        QByteArray bytes;
    };
    // Both lists differ from rulesFields() only in length or in the order of two fields, so a file
    // is rejected even when only the order of its fields differs.
    QList<table::Field> five = rulesFields();
    five.removeLast();
    QList<table::Field> swapped = rulesFields();
    swapped.swapItemsAt(1, 2);
    // Two cases are files saved by Table with the wrong field list, and three are raw bytes: text
    // that is not JSON, JSON cut off midway, and an empty file.
    const Case cases[] = {
        {"five fields", five, {}},
        {"fields in another order", swapped, {}},
        {"not a table file", {}, "garbage\x01\x02 not json"},
        {"truncated", {}, "{\"table\":\"Rules\",\"fields\":[{\"name\":\"id\""},
        {"empty", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so a .bad copy left by an earlier case cannot
        // raise the count below.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        if (c.fileFields.isEmpty()) {
            writeFile(path(RulesFile), c.bytes);
        } else {
            table::Table foreign(QStringLiteral("Rules"), c.fileFields);
            // The row named Mine shows that the foreign content is not loaded, because the
            // reopened first row must be the built-in one.
            foreign.append({{QStringLiteral("Name"), QStringLiteral("Mine")}});
            foreign.save(path(RulesFile));
        }
        // Kept to compare with the set-aside copy byte for byte.
        const QByteArray original = readFile(path(RulesFile));

        QStringList notices;
        // The handler is set before open(), so the single notice goes straight to it.
        FilterTables reopened(dir.path(), Program::Proxy, WriteMode::AtExit);
        reopened.setNoticeHandler([&](const QString &notice) { notices.append(notice); });
        reopened.open();

        ASSERT_EQ(reopened.rules.rowCount(), 11);
        EXPECT_EQ(reopened.rules.id(0), 1);
        EXPECT_EQ(reopened.rules.text(0, "Name"), "Contains");
        // The old file is kept under a name with the time, and the notice names it.
        const QStringList keptFiles = QDir(dir.path()).entryList({RulesFile + QStringLiteral(".*.bad")});
        // Exactly one copy is expected, because the folder was emptied first; the pattern accepts
        // any time part between the file name and .bad.
        ASSERT_EQ(keptFiles.size(), 1);
        EXPECT_EQ(readFile(path(keptFiles.first())), original);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(keptFiles.first())) << notices.first().toStdString();
        // The file holds the built-in rows at once, before the program writes anything.
        table::Table onDisk(QStringLiteral("Rules"), rulesFields());
        onDisk.load(path(RulesFile));
        EXPECT_EQ(names(onDisk), names(reopened.rules));
    }
}

// Notices come before the program has somewhere to put them (the proxy's log starts after
// the tables): they wait for the handler.
TEST_F(FilterTablesTest, NoticesWaitForTheirHandler)
{
    // Both files are broken and open() runs with no handler set, so the notices have to be held.
    writeFile(path(ActionFile), "not a table");
    writeFile(path(CategoryFile), "not a table either");
    FilterTables reopened(dir.path(), Program::Desktop, WriteMode::Immediate);
    reopened.open();
    QStringList notices;
    // Setting the handler hands over the two held notices in the order the files were opened:
    // Action first, then Category.
    reopened.setNoticeHandler([&](const QString &notice) { notices.append(notice); });
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[0].startsWith(ActionFile + QStringLiteral(" does not hold the Action table")));
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("replaced by the built-in rows")));
    // Action has built-in rows to reseed from, while Category has none, so its notice speaks of an
    // empty table.
    EXPECT_TRUE(notices[1].endsWith(QStringLiteral("replaced by an empty table")));
    // The category file, which has no built-in rows, is replaced by an empty table at once.
    table::Table onDisk(QStringLiteral("Category"), categoryFields());
    onDisk.load(path(CategoryFile));
    EXPECT_EQ(onDisk.rowCount(), 0);
}

// A file that cannot be read says nothing about what it holds: it is an error, the file
// stays, and nothing is set aside or seeded over it.
TEST_F(FilterTablesTest, UnreadableFileIsAnErrorAndStays)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> makeUnreadable;
    };
    const Case cases[] = {
        {"a folder in its place", [](const QString &file) { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"no permission to read",
         [](const QString &file) {
             // Writes a file and then leaves only the owner's write permission, so it exists but
             // cannot be opened for reading.
             writeFile(file, "{}");
             ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty folder, so the folder made by the first case is not left
        // in the way of the second.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        c.makeUnreadable(path(RulesFile));
        // If the file can still be opened, the case cannot show anything, so it is skipped rather
        // than failed.
        if (QFile probe(path(RulesFile)); probe.open(QIODevice::ReadOnly))
            continue; // a privileged user reads it all the same
        // The size is taken before open(), so any write over the file would change it.
        const qint64 sizeBefore = QFileInfo(path(RulesFile)).size();

        FilterTables reopened(dir.path(), Program::Proxy, WriteMode::AtExit);
        // open() throws ReadError instead of treating the file as broken content.
        EXPECT_THROW(reopened.open(), table::ReadError);
        // Only the Action file, opened before, was seeded.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({ActionFile, RulesFile}));
        // The unreadable entry keeps its size, so it was neither rewritten nor replaced.
        EXPECT_EQ(QFileInfo(path(RulesFile)).size(), sizeBefore);
    }
}

// Replacing a file waits for the other program's lock; while it holds it, nothing is touched.
TEST_F(FilterTablesTest, ReplacingWaitsForTheFileLock)
{
    writeFile(path(FieldsFile), "not a table");
    // The lock file is the table file's path plus .lock. tryLock(0) takes it at once or fails
    // without waiting.
    QLockFile otherProgram(path(FieldsFile) + QStringLiteral(".lock"));
    ASSERT_TRUE(otherProgram.tryLock(0));

    FilterTables reopened(dir.path(), Program::Proxy, WriteMode::AtExit);
    // 200 ms bounds the wait, so the test does not hang while the other lock is held.
    reopened.setLockWaitMs(200);
    // When the wait runs out, open() throws FileError and leaves the broken file and the folder as
    // they were.
    EXPECT_THROW(reopened.open(), table::FileError);
    EXPECT_EQ(readFile(path(FieldsFile)), "not a table");
    EXPECT_TRUE(QDir(dir.path()).entryList({FieldsFile + QStringLiteral(".*.bad")}).isEmpty());

    // Once the lock is released, the same object can call open() again after the throw, and this
    // time it reseeds the 13 Fields rows.
    otherProgram.unlock();
    reopened.open();
    EXPECT_EQ(reopened.fields.rowCount(), 13);
}

// Only the declared size of the string fields differs from rulesFields(). Such a file is accepted
// with its one custom row, rather than set aside and reseeded.
TEST_F(FilterTablesTest, RulesFileWithOtherSizesLoadsUnchanged)
{
    QList<table::Field> wide = rulesFields();
    for (table::Field &f : wide)
        if (f.type == table::FieldType::String)
            f.size = 500;
    table::Table custom(QStringLiteral("Rules"), wide);
    custom.append({{QStringLiteral("Name"), QStringLiteral("My own rule")},
                   {QStringLiteral("RegularExpr"), QStringLiteral("$&")},
                   {QStringLiteral("Result"), true},
                   {QStringLiteral("FieldEnable"), true},
                   {QStringLiteral("Modifier"), QStringLiteral("mgi")}});
    custom.save(path(RulesFile));

    reopen();
    EXPECT_EQ(names(tables->rules), QStringList({"My own rule"}));
}

// Expressions store field ids as a comma list such as "2,5". After a deleted Fields file is seeded
// again with the same ids, the stored list still names To and Cc.
TEST_F(FilterTablesTest, DeletedFieldsFileIsReseededWhileExpressionsStay)
{
    const qint64 cat = addCategory("Spam");
    addExpr(cat, Contains, "2,5", "x");
    // Writes the new category and expression to disk, so the reopen reads them back.
    tables->saveModified();
    ASSERT_TRUE(QFile::remove(path(FieldsFile)));

    reopen();
    ASSERT_EQ(tables->fields.rowCount(), 13);
    EXPECT_EQ(tables->fields.id(12), 13);
    ASSERT_EQ(tables->expr.rowCount(), 1);
    EXPECT_EQ(filterObject->FieldStr(tables->expr.text(0, "Fields")), "To,Cc");
}

// FieldStr maps a comma list of field ids to names. An id with no row is shown as #id, and an
// empty list gives an empty string. FillNames appends to the list without clearing it: 1 kept
// entry plus 4 actions makes 5, then 13 fields, then 11 rules on top makes 24, and the empty
// Category table adds nothing.
TEST_F(FilterTablesTest, FieldStrAndFillNames)
{
    struct Case {
        const char *fields;
        const char *shown;
    } cases[] = {{"1,3", "From,Subject"}, {"2,5", "To,Cc"}, {"", ""}, {"9", "Reply-To"}, {"3,77", "Subject,#77"}};
    for (const Case &c : cases)
        EXPECT_EQ(filterObject->FieldStr(c.fields), c.shown) << c.fields;

    QStringList list{QStringLiteral("kept")};
    filterObject->FillNames("Action", list);
    EXPECT_EQ(list.size(), 5);
    EXPECT_EQ(list.first(), "kept");
    EXPECT_EQ(list.last(), "kill and send header of the message");
    list.clear();
    filterObject->FillNames("Field", list);
    EXPECT_EQ(list.size(), 13);
    filterObject->FillNames("Rule", list);
    EXPECT_EQ(list.size(), 24);
    filterObject->FillNames("Category", list);
    EXPECT_EQ(list.size(), 24);
}

// The desktop program throws FileError for a friends file that is not a table and leaves the file
// byte for byte as it was.
TEST_F(FilterTablesTest, DesktopRefusesToDiscardAnUnreadableFriendsFile)
{
    writeFile(path(FriendsFile), "not a table");
    FilterTables desktop(dir.path(), Program::Desktop, WriteMode::Immediate);
    EXPECT_THROW(desktop.open(), table::FileError);
    QFile file(path(FriendsFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a table");

    // The proxy checks the field list like every other table and starts empty.
    FilterTables proxy(dir.path(), Program::Proxy, WriteMode::AtExit);
    // The proxy, opened on the same folder, replaces the broken friends file with an empty table
    // instead of throwing.
    proxy.open();
    EXPECT_EQ(proxy.friends.rowCount(), 0);
}
