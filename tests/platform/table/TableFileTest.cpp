/*
 * Tests how a Table saves to and loads from its JSON text file, using the fixture table with one
 * field of each type from tabletest::everyTypeFields. Saving writes one row per line, replaces the
 * old file, and leaves no other file in the folder. Loading matches stored fields to the table's
 * fields by name, ignoring case, and keeps the id counter above every stored id. Every bad file
 * throws a FileError that names the file, before aboutToReset is emitted, so the table keeps its
 * rows, counter and modified state.
 */
#include "TableFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QTimeZone>
#include <limits>

using table::FileError;
using table::Table;

namespace {

class TableFile : public tabletest::TableFolder {
protected:
    // The fields are id, Name (size 10, with a flag set), Count (default 0), Note, Flag (default
    // false), When and Ratio. Rows therefore hold 7 values in that order.
    Table table{QStringLiteral("Sample"), tabletest::everyTypeFields()};
};

struct RoundTripCase {
    const char *name;
    QVariantMap values;
};

const QString kName = QStringLiteral("Name");

// The cases are appended in order, so the row number of each is also its index in this array,
// which the trace at EveryTypeSurvivesSaveAndLoad relies on. 9007199254740993 is 2^53+1, which a
// double cannot hold exactly, so the integer must be read without passing through a double. The
// offset -9*3600-1800 is -34200 seconds, that is UTC-09:30.
const RoundTripCase kRoundTrips[] = {
    {"defaults", {{kName, QStringLiteral("plain")}}},
    {"Unicode text",
     {{kName, QStringLiteral("Привет \U0001F600")}, {QStringLiteral("Note"), QStringLiteral("日本語\tÄÖÜ ß")}}},
    {"JSON-like text",
     {{kName, QStringLiteral("\"q\"\\,[]")}, {QStringLiteral("Note"), QStringLiteral("line 1\r\nline 2 \\W$&")}}},
    {"empty and null values",
     {{kName, QStringLiteral(" ")},
      {QStringLiteral("Note"), QString()},
      {QStringLiteral("Count"), QVariant()},
      {QStringLiteral("Flag"), QVariant()},
      {QStringLiteral("When"), QVariant()},
      {QStringLiteral("Ratio"), QVariant()}}},
    {"largest integer", {{kName, QStringLiteral("max")}, {QStringLiteral("Count"), std::numeric_limits<qint64>::max()}}},
    {"smallest integer", {{kName, QStringLiteral("min")}, {QStringLiteral("Count"), std::numeric_limits<qint64>::min()}}},
    {"integer beyond double precision", {{kName, QStringLiteral("odd")}, {QStringLiteral("Count"), 9007199254740993LL}}},
    {"true and a fraction", {{kName, QStringLiteral("t")}, {QStringLiteral("Flag"), true}, {QStringLiteral("Ratio"), 0.1}}},
    {"tiny and huge floats", {{kName, QStringLiteral("f")}, {QStringLiteral("Ratio"), -1.5e-300}}},
    {"local date-time with milliseconds",
     {{kName, QStringLiteral("d")}, {QStringLiteral("When"), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58, 999))}}},
    {"date-time at another offset",
     {{kName, QStringLiteral("o")},
      {QStringLiteral("When"), QDateTime(QDate(2024, 7, 1), QTime(0, 0, 0, 1), QTimeZone(-9 * 3600 - 1800))}}},
};

// The metaType check means a null value must load as an invalid QVariant and not as an empty text
// or a zero.
TEST_F(TableFile, EveryTypeSurvivesSaveAndLoad)
{
    for (const RoundTripCase &c : kRoundTrips)
        table.append(c.values);
    table.save(path(QStringLiteral("sample.dat")));
    EXPECT_FALSE(table.isModified());

    Table loaded(QStringLiteral("Sample"), tabletest::everyTypeFields());
    // A successful load emits reset exactly once.
    QSignalSpy reset(&loaded, &Table::reset);
    loaded.load(path(QStringLiteral("sample.dat")));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(loaded.isModified());
    ASSERT_EQ(loaded.rowCount(), table.rowCount());
    EXPECT_EQ(loaded.nextId(), table.nextId());
    for (int row = 0; row < table.rowCount(); ++row) {
        SCOPED_TRACE(kRoundTrips[row].name);
        for (int field = 0; field < table.fields().size(); ++field) {
            SCOPED_TRACE(table.fields()[field].name.toStdString());
            const QVariant saved = table.value(row, field);
            const QVariant back = loaded.value(row, field);
            EXPECT_EQ(back.isValid(), saved.isValid());
            EXPECT_EQ(back.metaType(), saved.metaType());
            EXPECT_EQ(back, saved);
        }
    }
}

// The newline inside "a\nb" is written as an escape, so a row never spans two lines. Each row but
// the last ends in a comma. Unset fields are written as their defaults (0, false) or as null.
TEST_F(TableFile, KeepsOneRowPerLine)
{
    table.append({{kName, QStringLiteral("a\nb")}});
    table.append({{kName, QStringLiteral("c")}});
    table.save(path(QStringLiteral("lines.dat")));
    const QList<QByteArray> lines = read(QStringLiteral("lines.dat")).split('\n');
    ASSERT_EQ(lines.size(), 5); // head, two rows, tail, and the empty text after the last break
    EXPECT_TRUE(lines[0].startsWith(R"({"table":"Sample","fields":[{"name":"id","type":"autoinc"},)"));
    EXPECT_EQ(lines[1], QByteArray(R"([1,"a\nb",0,null,false,null,null],)"));
    EXPECT_EQ(lines[2], QByteArray(R"([2,"c",0,null,false,null,null])"));
    EXPECT_EQ(lines[3], QByteArray("]}"));
    // Only the saved file is left in the folder, with no leftover side file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("lines.dat")});
}

// The rows get ids 1, 2 and 3. removeRow(2) drops the row with id 3, and the saved counter of 4
// still gives the next row id 4, so a deleted id is never handed out again.
TEST_F(TableFile, IdCounterSurvivesDeletesAndReload)
{
    for (const char *name : {"a", "b", "c"})
        table.append({{kName, QString::fromLatin1(name)}});
    table.removeRow(2);
    table.save(path(QStringLiteral("ids.dat")));

    Table loaded(QStringLiteral("Sample"), tabletest::everyTypeFields());
    loaded.load(path(QStringLiteral("ids.dat")));
    EXPECT_EQ(loaded.id(loaded.append({{kName, QStringLiteral("d")}})), 4);
}

// The rows hold ids 7 and 3, so the counter is at least 8. A stored 2 becomes 8, a stored 20 stays
// 20, and with no counter stored it is 8. rowOfId(3) being 1 shows the rows keep file order rather
// than id order. The same table is reloaded for each case.
TEST_F(TableFile, NextIdIsAtLeastOneMoreThanTheHighestId)
{
    struct Case {
        const char *name;
        QByteArray nextId;
        qint64 expected;
    };
    const Case cases[] = {
        {"stored counter behind the rows", R"("nextId":2,)", 8},
        {"stored counter ahead of the rows", R"("nextId":20,)", 20},
        {"no stored counter", "", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes =
            R"({"fields":[{"name":"id"},{"name":"Name"}],)" + c.nextId + R"("rows":[[7,"x"],[3,"y"]]})";
        const QString file = write(QStringLiteral("next.dat"), bytes);
        table.load(file);
        EXPECT_EQ(table.nextId(), c.expected);
        EXPECT_EQ(table.rowOfId(3), 1);
    }
}

// Stored names NAME, ID and flag map to Name, id and Flag. The values under the unknown field, a
// list, are dropped without error. Count is not in the file, so it takes its default of 0 as a
// qlonglong. The 20-character name is kept whole, although Name has size 10.
TEST_F(TableFile, MatchesFieldsByNameIgnoringCase)
{
    const QString file = write(QStringLiteral("other.dat"),
                               R"({"fields":[{"name":"NAME"},{"name":"Unknown"},{"name":"ID"},{"name":"flag"}],)"
                               R"("nextId":5,"rows":[["way too long for ten",[1,2],4,true]]})");
    table.load(file);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.text(0, kName), QStringLiteral("way too long for ten"));
    EXPECT_EQ(table.id(0), 4);
    EXPECT_TRUE(table.boolean(0, QStringLiteral("Flag")));
    EXPECT_EQ(table.value(0, QStringLiteral("Count")), QVariant(qlonglong(0)));
    EXPECT_FALSE(table.isModified());
}

// With no id field in the file, rows are numbered 1, 2 in file order and the counter becomes 3.
TEST_F(TableFile, GivesIdsWhenTheFileHasNoIdField)
{
    const QString file = write(QStringLiteral("noid.dat"), R"({"fields":[{"name":"Name"}],"rows":[["a"],["b"]]})");
    table.load(file);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.id(0), 1);
    EXPECT_EQ(table.id(1), 2);
    EXPECT_EQ(table.nextId(), 3);
}

// Six stored fields with Note left out, so every row in kBadFiles built on kHead needs exactly 6
// values.
const QByteArray kHead = R"({"fields":[{"name":"id"},{"name":"Name"},{"name":"Count"},{"name":"Flag"},{"name":"When"},)"
                         R"({"name":"Ratio"}],)";

struct BadFileCase {
    const char *name;
    QByteArray bytes;
};

// "huge id" is refused because an id of the largest qint64 leaves no room for a next id one
// higher.
const BadFileCase kBadFiles[] = {
    {"empty", ""},
    {"garbage", "this is not a table"},
    {"binary", QByteArray("\x00\xff\xfe\x01\x02{\x80\x81", 8)},
    {"truncated", kHead + R"("nextId":3,"rows":[[1,"a",1,true,null,1.5],)" "\n" R"([2,"b",2,fa)"},
    {"top level is a list", "[1,2,3]"},
    {"no field list", R"({"rows":[]})"},
    {"field list is an object", R"({"fields":{"name":"id"},"rows":[]})"},
    {"field without a name", R"({"fields":[{"type":"autoinc"}],"rows":[]})"},
    {"field name is a number", R"({"fields":[{"name":5}],"rows":[]})"},
    {"same field twice", R"({"fields":[{"name":"Name"},{"name":"NAME"}],"rows":[]})"},
    {"no row list", kHead + R"("nextId":3})"},
    {"row is an object", kHead + R"("rows":[{"id":1}]})"},
    {"row too short", kHead + R"("rows":[[1,"a",1,true,null]]})"},
    {"row too long", kHead + R"("rows":[[1,"a",1,true,null,1.5,7]]})"},
    {"text in an integer field", kHead + R"("rows":[[1,"a","12",true,null,1.5]]})"},
    {"fraction in an integer field", kHead + R"("rows":[[1,"a",1.5,true,null,1.5]]})"},
    {"integer beyond 64 bits", kHead + R"("rows":[[1,"a",1e30,true,null,1.5]]})"},
    {"number in a text field", kHead + R"("rows":[[1,5,1,true,null,1.5]]})"},
    {"number in a boolean field", kHead + R"("rows":[[1,"a",1,1,null,1.5]]})"},
    {"words in a date-time field", kHead + R"("rows":[[1,"a",1,true,"yesterday",1.5]]})"},
    {"text in a float field", kHead + R"("rows":[[1,"a",1,true,null,"1.5"]]})"},
    {"null id", kHead + R"("rows":[[null,"a",1,true,null,1.5]]})"},
    {"zero id", kHead + R"("rows":[[0,"a",1,true,null,1.5]]})"},
    {"huge id", kHead + R"("rows":[[9223372036854775807,"a",1,true,null,1.5]]})"},
    {"same id twice", kHead + R"("rows":[[4,"a",1,true,null,1.5],[4,"b",1,true,null,1.5]]})"},
    {"negative counter", kHead + R"("nextId":-3,"rows":[]})"},
    {"huge counter", kHead + R"("nextId":1e30,"rows":[]})"},
    {"counter past the largest id", kHead + R"("nextId":1152921504606846976,"rows":[]})"},
    {"counter is text", kHead + R"("nextId":"3","rows":[]})"},
    {"deep nesting", QByteArray(5000, '[') + QByteArray(5000, ']')},
};

// All these files are refused before aboutToReset is emitted. The two rows, the counter of 3 and
// the modified flag set by append all survive every case.
TEST_F(TableFile, BadFileThrowsAndLeavesTheTableAsItWas)
{
    table.append({{kName, QStringLiteral("kept")}, {QStringLiteral("Count"), 3}});
    table.append({{kName, QStringLiteral("also kept")}});
    QSignalSpy aboutToReset(&table, &Table::aboutToReset);
    for (const BadFileCase &c : kBadFiles) {
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("bad.dat"), c.bytes);
        try {
            table.load(file);
            ADD_FAILURE() << "loaded";
        } catch (const FileError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("bad.dat"))) << error.what();
        }
        ASSERT_EQ(table.rowCount(), 2);
        EXPECT_EQ(table.text(0, kName), QStringLiteral("kept"));
        EXPECT_EQ(table.integer(0, QStringLiteral("Count")), 3);
        EXPECT_EQ(table.nextId(), 3);
        EXPECT_TRUE(table.isModified());
    }
    EXPECT_EQ(aboutToReset.count(), 0);
}

// Loading a folder throws FileError, but the check throws the more specific ReadError. A failed
// save names the target file and leaves the table marked modified.
TEST_F(TableFile, MissingFileOrFolderThrowsNamingTheFile)
{
    EXPECT_THROW(table.load(path(QStringLiteral("absent.dat"))), FileError);
    EXPECT_THROW(table.load(m_dir.path()), FileError);
    EXPECT_THROW(table::CheckTableFile(table, m_dir.path()), table::ReadError);
    table.append({{kName, QStringLiteral("x")}});
    try {
        table.save(path(QStringLiteral("no/such/folder/out.dat")));
        ADD_FAILURE() << "saved";
    } catch (const FileError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("out.dat"))) << error.what();
    }
    EXPECT_TRUE(table.isModified());
}

// The second save must replace the whole file, leaving only "second", and must leave no second
// file beside it.
TEST_F(TableFile, SaveReplacesTheOldFileWhole)
{
    table.append({{kName, QStringLiteral("first")}});
    table.append({{kName, QStringLiteral("second")}});
    table.save(path(QStringLiteral("t.dat")));
    table.removeRow(0);
    table.save(path(QStringLiteral("t.dat")));

    Table loaded(QStringLiteral("Sample"), tabletest::everyTypeFields());
    loaded.load(path(QStringLiteral("t.dat")));
    ASSERT_EQ(loaded.rowCount(), 1);
    EXPECT_EQ(loaded.text(0, kName), QStringLiteral("second"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.dat")});
}

} // namespace
