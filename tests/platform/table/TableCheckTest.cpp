/*
 * Tests table::CheckTableFile, which decides whether a file on disk holds a given Table, along
 * with readFieldNames and the ReadError it shares with Table::load. A file is accepted only when
 * it can be read and parsed, its rows are well formed, and its stored field names match the
 * table's fields exactly, in order and in letter case. Types and sizes are not compared. Fields
 * marked as added later may be missing from the file. A file that cannot be read at all, is larger
 * than the cap, or is a link throws a ReadError rather than giving an answer. Each test writes its
 * files into the TableFolder's temporary folder.
 */
#include "TableFixtures.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

using table::FieldType;
using table::FileError;
using table::Table;

namespace {

// The six fields of the Rules table. Each entry gives name, type, size, a flag, default value and
// a text, in that order.
QList<table::Field> ruleFields()
{
    return {
        {QStringLiteral("id"), FieldType::AutoInc, 0, false, {}, {}},
        {QStringLiteral("Name"), FieldType::String, 200, false, {}, {}},
        {QStringLiteral("RegularExpr"), FieldType::String, 200, false, {}, {}},
        {QStringLiteral("Result"), FieldType::Boolean, 0, false, {}, {}},
        {QStringLiteral("FieldEnable"), FieldType::Boolean, 0, false, {}, {}},
        {QStringLiteral("Modifier"), FieldType::String, 20, false, {}, {}},
    };
}

struct CheckCase {
    const char *name;
    // std::nullopt means no file is written, and the check is pointed at a path that does not
    // exist.
    std::optional<QByteArray> bytes; // no file at all without
    bool accepted;
};

// Later tests use kChecks[1] as a valid file and kChecks[3] as a file lacking Modifier, so those
// two entries must keep their places. "other sizes and types" is accepted because only the names
// and their order are compared. "name in other letter case" is refused because the names must
// match case exactly. "right names, broken row" is refused because the rows are read as well.
const CheckCase kChecks[] = {
    {"no file", std::nullopt, false},
    {"same names", R"({"table":"Rules","fields":[{"name":"id","type":"autoinc"},{"name":"Name","type":"string","size":200},)"
                   R"({"name":"RegularExpr","type":"string","size":200},{"name":"Result","type":"boolean"},)"
                   R"({"name":"FieldEnable","type":"boolean"},{"name":"Modifier","type":"string","size":20}],"nextId":2,)"
                   R"("rows":[[1,"Contains","$&",true,true,"mgi-r-s"]]})",
     true},
    {"other sizes and types",
     R"({"fields":[{"name":"id","type":"integer"},{"name":"Name","type":"memo"},{"name":"RegularExpr","size":5},)"
     R"({"name":"Result"},{"name":"FieldEnable"},{"name":"Modifier","type":"string","size":3}],"rows":[]})",
     true},
    {"five fields", R"({"fields":[{"name":"id"},{"name":"Name"},{"name":"RegularExpr"},{"name":"Result"},)"
                    R"({"name":"FieldEnable"}],"rows":[]})",
     false},
    {"seven fields", R"({"fields":[{"name":"id"},{"name":"Name"},{"name":"RegularExpr"},{"name":"Result"},)"
                     R"({"name":"FieldEnable"},{"name":"Modifier"},{"name":"Extra"}],"rows":[]})",
     false},
    {"different order", R"({"fields":[{"name":"id"},{"name":"RegularExpr"},{"name":"Name"},{"name":"Result"},)"
                        R"({"name":"FieldEnable"},{"name":"Modifier"}],"rows":[]})",
     false},
    {"name in other letter case", R"({"fields":[{"name":"ID"},{"name":"Name"},{"name":"RegularExpr"},{"name":"Result"},)"
                                  R"({"name":"FieldEnable"},{"name":"Modifier"}],"rows":[]})",
     false},
    {"right names, broken row", R"({"fields":[{"name":"id"},{"name":"Name"},{"name":"RegularExpr"},{"name":"Result"},)"
                                R"({"name":"FieldEnable"},{"name":"Modifier"}],"rows":[[1,"x"]]})",
     false},
    {"garbage", "Rules.dat was here", false},
    {"truncated", R"({"fields":[{"name":"id"},{"name":"Name"},{"name":"RegularExpr"},{"name":"Res)", false},
    {"empty", "", false},
    {"binary", QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10), false},
};

class TableCheck : public tabletest::TableFolder {};

TEST_F(TableCheck, AcceptsOnlyAReadableFileWithTheTableFieldNamesInOrder)
{
    const Table rules(QStringLiteral("Rules"), ruleFields());
    for (const CheckCase &c : kChecks) {
        SCOPED_TRACE(c.name);
        // Every case with bytes overwrites the same Rules.dat, so a case never sees an earlier
        // case's file.
        const QString file =
            c.bytes ? write(QStringLiteral("Rules.dat"), *c.bytes) : path(QStringLiteral("absent.dat"));
        EXPECT_EQ(table::CheckTableFile(rules, file), c.accepted);
    }
}

// A file that is there but cannot be read is no answer about its fields.
TEST_F(TableCheck, UnreadableFileThrowsInsteadOfAnswering)
{
    Table rules(QStringLiteral("Rules"), ruleFields());
    // A folder made at the file's path exists but cannot be read as a file, which is the
    // unreadable case each function must report.
    const QString folder = path(QStringLiteral("Rules.dat"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(table::CheckTableFile(rules, folder), table::ReadError);
    EXPECT_THROW(rules.load(folder), table::ReadError);
    EXPECT_THROW(table::readFieldNames(folder), table::ReadError);
    // Content that does not parse is a FileError but no ReadError.
    const QString garbage = write(QStringLiteral("garbage.dat"), "no table");
    // ReadError is caught before FileError, so an unreadable-file report cannot pass as the
    // expected parse failure.
    try {
        rules.load(garbage);
        ADD_FAILURE() << "loaded garbage";
    } catch (const table::ReadError &) {
        ADD_FAILURE() << "garbage reported as unreadable";
    } catch (const FileError &) {
    }
}

// Beyond the cap of table files (a sparse file: nothing of it is read) and through a link,
// a file is an error that names it: never parsed, and never set aside as a wrong structure.
TEST_F(TableCheck, OversizedOrLinkedFileIsAnErrorNamingIt)
{
    // The file is grown by resize and never written, so it costs no disk space. At 300 MiB it is
    // past the 256 MiB cap named in the expected message.
    Table rules(QStringLiteral("Rules"), ruleFields());
    const QString huge = path(QStringLiteral("Rules.dat"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
    file.close();
    const QString linked = path(QStringLiteral("linked.dat"));
    // The link points at a copy of the valid kChecks[1] file, so only the link itself can cause
    // the refusal.
    ASSERT_TRUE(QFile::link(write(QStringLiteral("target.dat"), *kChecks[1].bytes), linked));
    // Each message must begin with the file's path, then ": ", then the reason. Any other
    // exception type escapes the try block and fails the test.
    for (const auto &[name, expected] : {std::pair{huge, "larger than 256 MiB"}, std::pair{linked, "a symbolic link"}}) {
        try {
            table::CheckTableFile(rules, name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const table::ReadError &error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.startsWith(name + QStringLiteral(": ") + QLatin1String(expected))) << error.what();
        }
    }
}

// An accepted file must then load with its texts kept literally, such as "$&", and with its stored
// nextId of 2.
TEST_F(TableCheck, AcceptedFileLoadsUnchanged)
{
    Table rules(QStringLiteral("Rules"), ruleFields());
    const QString file = write(QStringLiteral("Rules.dat"), *kChecks[1].bytes);
    ASSERT_TRUE(table::CheckTableFile(rules, file));
    rules.load(file);
    ASSERT_EQ(rules.rowCount(), 1);
    EXPECT_EQ(rules.text(0, QStringLiteral("RegularExpr")), QStringLiteral("$&"));
    EXPECT_EQ(rules.text(0, QStringLiteral("Modifier")), QStringLiteral("mgi-r-s"));
    EXPECT_EQ(rules.nextId(), 2);
}

// The names come back in the order and letter case stored in the file. Bad syntax and a missing
// file both throw FileError.
TEST_F(TableCheck, ReadFieldNamesGivesTheStoredOrder)
{
    const QString file =
        write(QStringLiteral("f.dat"), R"({"fields":[{"name":"b"},{"name":"A"},{"name":"c"}],"rows":[]})");
    EXPECT_EQ(table::readFieldNames(file), (QStringList{"b", "A", "c"}));
    EXPECT_THROW(table::readFieldNames(write(QStringLiteral("g.dat"), "{")), FileError);
    EXPECT_THROW(table::readFieldNames(path(QStringLiteral("absent.dat"))), FileError);
}

// The appended row sets only Name and RegularExpr, and the other fields take their defaults. A
// table of only the first five fields refuses the saved file, because the file holds one field
// more than the table.
TEST_F(TableCheck, SavedTablePassesItsOwnCheck)
{
    Table rules(QStringLiteral("Rules"), ruleFields());
    rules.append({{QStringLiteral("Name"), QStringLiteral("Is uppercase")},
                  {QStringLiteral("RegularExpr"), QStringLiteral("^(.)*:([A-Z\\d\\sА-Я])+\\Z")}});
    rules.save(path(QStringLiteral("Rules.dat")));
    EXPECT_TRUE(table::CheckTableFile(rules, path(QStringLiteral("Rules.dat"))));
    const Table fewer(QStringLiteral("Rules"), ruleFields().mid(0, 5));
    EXPECT_FALSE(table::CheckTableFile(fewer, path(QStringLiteral("Rules.dat"))));
}

// A file written before fields were added holds the table: its rows load with the new
// fields' defaults. Only the fields marked as added later may be missing.
TEST_F(TableCheck, FileWithoutFieldsAddedLaterStillHoldsTheTable)
{
    QList<table::Field> fields = ruleFields();
    // The fifth value, "auto", is the default that rows from an older file take for Security.
    fields.append({QStringLiteral("Security"), FieldType::String, 8, false, QStringLiteral("auto"), {}});
    Table rules(QStringLiteral("Rules"), fields);
    rules.setFieldsAddedLater({QStringLiteral("Security")});
    const QString older = write(QStringLiteral("Rules.dat"), *kChecks[1].bytes);
    ASSERT_TRUE(table::CheckTableFile(rules, older));
    rules.load(older);
    EXPECT_EQ(rules.text(0, QStringLiteral("Security")), QStringLiteral("auto"));
    EXPECT_EQ(rules.text(0, QStringLiteral("Name")), QStringLiteral("Contains"));

    rules.setValue(0, QStringLiteral("Security"), QStringLiteral("tls"));
    // After saving, the file contains Security. It passes the check and keeps the value "tls" on
    // reload.
    rules.save(older);
    EXPECT_TRUE(table::CheckTableFile(rules, older));
    rules.load(older);
    EXPECT_EQ(rules.text(0, QStringLiteral("Security")), QStringLiteral("tls"));

    // A file without a field that was always there is of another structure.
    const QString five = write(QStringLiteral("five.dat"), *kChecks[3].bytes);
    EXPECT_FALSE(table::CheckTableFile(rules, five));
    // This list names Security again along with Modifier, so both may be missing from the file.
    rules.setFieldsAddedLater({QStringLiteral("Modifier"), QStringLiteral("Security")});
    EXPECT_TRUE(table::CheckTableFile(rules, five));
}

} // namespace
