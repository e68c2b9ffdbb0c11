#include "FilterFixture.h"

#include <QFile>

using namespace filter;

namespace {

QStringList names(const table::Table &table)
{
    QStringList out;
    for (int row = 0; row < table.rowCount(); ++row)
        out.append(table.text(row, QStringLiteral("Name")));
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

using FilterTablesTest = FilterFixture;

TEST_F(FilterTablesTest, FirstStartSeedsBuiltInRowsAndLeavesUserTablesEmpty)
{
    EXPECT_EQ(names(tables->action),
              QStringList({"kill", "accept", "kill after error message", "kill and send header of the message"}));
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
    EXPECT_EQ(tables->rules.text(10, "RegularExpr"), QString::fromUtf8("^(.)*:([A-Z\\d\\sА-Я])+\\Z"));
    EXPECT_EQ(tables->fields.text(1, "RegularExpr"), "^To: (.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(tables->fields.text(5, "Name"), "Comments");
    EXPECT_EQ(tables->fields.text(5, "RegularExpr"), "^Comment:(.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(tables->fields.text(12, "RegularExpr"), "^X-Sieve:(.*)(\\r\\n\\s+(.*))*");

    for (table::Table *t : {&tables->category, &tables->expr, &tables->friends, &tables->blackList})
        EXPECT_EQ(t->rowCount(), 0) << t->name().toStdString();
    // Seeded rows reach their files when the program ends, not before.
    EXPECT_FALSE(QFile::exists(path(RulesFile)));
    tables->saveModified();
    EXPECT_TRUE(QFile::exists(path(RulesFile)));
    EXPECT_TRUE(table::CheckTableFile(tables->rules, path(RulesFile)));
}

TEST_F(FilterTablesTest, BrokenOrForeignRulesFileIsReplacedAndReseeded)
{
    struct Case {
        const char *name;
        QList<table::Field> fileFields; // empty: write `bytes` instead
        QByteArray bytes;
    };
    QList<table::Field> five = rulesFields();
    five.removeLast();
    QList<table::Field> swapped = rulesFields();
    swapped.swapItemsAt(1, 2);
    const Case cases[] = {
        {"five fields", five, {}},
        {"fields in another order", swapped, {}},
        {"not a table file", {}, "garbage\x01\x02 not json"},
        {"truncated", {}, "{\"table\":\"Rules\",\"fields\":[{\"name\":\"id\""},
        {"empty", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileFields.isEmpty()) {
            writeFile(path(RulesFile), c.bytes);
        } else {
            table::Table foreign(QStringLiteral("Rules"), c.fileFields);
            foreign.append({{QStringLiteral("Name"), QStringLiteral("Mine")}});
            foreign.save(path(RulesFile));
        }
        reopen();
        EXPECT_EQ(tables->rules.rowCount(), 11);
        EXPECT_EQ(tables->rules.text(0, "Name"), "Contains");
        // The file was replaced at once by an empty table of the right structure.
        table::Table onDisk(QStringLiteral("Rules"), rulesFields());
        ASSERT_TRUE(table::CheckTableFile(onDisk, path(RulesFile)));
        onDisk.load(path(RulesFile));
        EXPECT_EQ(onDisk.rowCount(), 0);
    }
}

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

TEST_F(FilterTablesTest, DeletedFieldsFileIsReseededWhileExpressionsStay)
{
    const qint64 cat = addCategory("Spam");
    addExpr(cat, Contains, "2,5", "x");
    tables->saveModified();
    ASSERT_TRUE(QFile::remove(path(FieldsFile)));

    reopen();
    ASSERT_EQ(tables->fields.rowCount(), 13);
    EXPECT_EQ(tables->fields.id(12), 13);
    ASSERT_EQ(tables->expr.rowCount(), 1);
    EXPECT_EQ(filterObject->FieldStr(tables->expr.text(0, "Fields")), "To,Cc");
}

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
    proxy.open();
    EXPECT_EQ(proxy.friends.rowCount(), 0);
}
