// Whatever command opens the data folder, the built-in Action, Rules and Fields rows reach
// their files: a folder left with empty or spoilt tables would switch every filter off or
// remove every message.
#include "ToolRunner.h"

#include "filter/FilterTables.h"

#include <QDir>
#include <QFile>

namespace {

struct BuiltInCase {
    const char *name;
    QStringList command; // "%EXPORT%": a file to export to; "%MESSAGE%": a message file
    bool spoilt;         // the three files are there but hold no table; otherwise missing
};

void PrintTo(const BuiltInCase &c, std::ostream *out)
{
    *out << c.name;
}

struct BuiltInFile {
    QString file;
    QList<table::Field> fields;
    int rows;
};

const QList<BuiltInFile> &builtInFiles()
{
    static const QList<BuiltInFile> files = {{filter::ActionFile, filter::actionFields(), 4},
                                             {filter::RulesFile, filter::rulesFields(), 11},
                                             {filter::FieldsFile, filter::fieldsFields(), 13}};
    return files;
}

class BuiltInRows : public ToolTest, public testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInRows, ReachTheFilesWhateverTheCommand)
{
    const BuiltInCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    if (c.spoilt)
        for (const BuiltInFile &f : builtInFiles())
            writeFile(QStringLiteral("data/") + f.file, "spoilt " + f.file.toUtf8());
    QStringList command = c.command;
    command.replaceInStrings(QStringLiteral("%EXPORT%"), path(QStringLiteral("out.txt")));
    writeFile(QStringLiteral("message.eml"), "From: a@b.cc\r\nSubject: hello\r\n\r\nbody\r\n");
    command.replaceInStrings(QStringLiteral("%MESSAGE%"), path(QStringLiteral("message.eml")));

    const ToolResult result = run(command);
    EXPECT_TOOL_OK(result);

    for (const BuiltInFile &f : builtInFiles()) {
        SCOPED_TRACE(f.file.toStdString());
        table::Table onDisk(f.file, f.fields);
        ASSERT_NO_THROW(onDisk.load(QDir(dataDir()).filePath(f.file)));
        ASSERT_EQ(onDisk.rowCount(), f.rows);
        EXPECT_EQ(onDisk.id(0), 1);
        EXPECT_EQ(onDisk.id(f.rows - 1), f.rows);

        // A spoilt file is kept beside, named with the time, and stderr says where.
        const QStringList kept = QDir(dataDir()).entryList({f.file + QStringLiteral(".*.bad")});
        if (!c.spoilt) {
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        QFile keptFile(QDir(dataDir()).filePath(kept.first()));
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), "spoilt " + f.file.toUtf8());
        EXPECT_TRUE(result.err.contains(kept.first())) << result;
    }
    if (c.spoilt)
        EXPECT_EQ(result.errLines().size(), builtInFiles().size()) << result;
    else
        EXPECT_EQ(result.err, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BuiltInRows,
    testing::Values(BuiltInCase{"ExportOnAFreshFolder", {"export", "%EXPORT%"}, false},
                    BuiltInCase{"ExportWithSpoiltFiles", {"export", "%EXPORT%"}, true},
                    BuiltInCase{"CategoriesWithSpoiltFiles", {"categories", "list"}, true},
                    BuiltInCase{"ClassifyWithSpoiltFiles", {"classify", "%MESSAGE%"}, true},
                    BuiltInCase{"FriendsListWithSpoiltFiles", {"friends", "list"}, true}),
    [](const testing::TestParamInfo<BuiltInCase> &info) { return std::string(info.param.name); });

} // namespace
