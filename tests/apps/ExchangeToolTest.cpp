/*
 * Imports and exports filter exchange files with the tool and checks the categories listing it
 * prints afterwards. exchangeLine and exchangeFile build the bytes fed to import, whose output
 * reports how many categories and expressions were added. A round trip must reproduce the file
 * byte for byte and give the same listing in a second data folder. A rejected import must exit
 * with 1, print nothing, leave the data folder unchanged, and name the file, with a line number
 * when a single line is at fault.
 */
#include "ToolRunner.h"

#include <QFile>

namespace {

// Every rule that takes no content is in the file, so the empty last field must survive
// both directions.
const QList<QByteArray> RoundTripLines = {
    exchangeLine(QStringLiteral("Pharmacy"), QStringLiteral("3"), 2, false, QStringLiteral("viagra")),
    exchangeLine(QStringLiteral("Pharmacy"), QStringLiteral("1,3"), 1, true, QStringLiteral("pills")),
    exchangeLine(QStringLiteral("Empty subject"), QStringLiteral("3"), 9, false, {}),
    exchangeLine(QStringLiteral("No message id"), QStringLiteral("8"), 10, false, {}),
    exchangeLine(QStringLiteral("Shouting"), QStringLiteral("3"), 11, false, {}),
};

// Listing expected after importing RoundTripLines: each category line followed by its expressions
// numbered within the category. The "pills" line shows fields 1,3 as From,Subject and the true
// flag as case ignore.
const QStringList RoundTripCategories = {
    QStringLiteral("Pharmacy\taction: kill\thits: 0"),
    QStringLiteral("\t1\tSubject\tContains word\tcase: exact\t\"viagra\"\thits: 0"),
    QStringLiteral("\t2\tFrom,Subject\tContains\tcase: ignore\t\"pills\"\thits: 0"),
    QStringLiteral("Empty subject\taction: kill\thits: 0"),
    QStringLiteral("\t1\tSubject\tIs blank\tcase: exact\t\"\"\thits: 0"),
    QStringLiteral("No message id\taction: kill\thits: 0"),
    QStringLiteral("\t1\tMessage-Id\tIs missing\tcase: exact\t\"\"\thits: 0"),
    QStringLiteral("Shouting\taction: kill\thits: 0"),
    QStringLiteral("\t1\tSubject\tIs uppercase\tcase: exact\t\"\"\thits: 0"),
};

// When the file cannot be opened, the test is marked failed but whatever was read is still
// returned.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

using ExchangeTool = ToolTest;

TEST_F(ExchangeTool, ExportThenImportGivesTheSameFilters)
{
    const QByteArray original = exchangeFile(RoundTripLines);
    const ToolResult imported = run({QStringLiteral("import"), writeFile(QStringLiteral("in.txt"), original)});
    EXPECT_TOOL_OK(imported);
    // Five lines spread over four distinct category names give 4 categories and 5 expressions.
    EXPECT_EQ(imported.out, QStringLiteral("added 4 categories and 5 expressions\n"));
    EXPECT_EQ(run({QStringLiteral("categories"), QStringLiteral("list")}).outLines(), RoundTripCategories);

    const QString exported = path(QStringLiteral("out.txt"));
    EXPECT_TOOL_OK(run({QStringLiteral("export"), exported}));
    // Export must write exactly the bytes that were imported, including the empty last fields.
    EXPECT_EQ(readBytes(exported), original);

    // A second data folder, reached through runBare, must show the same listing after importing
    // the exported file.
    const QStringList other = {QStringLiteral("--data-dir"), path(QStringLiteral("other"))};
    EXPECT_TOOL_OK(runBare(other + QStringList{QStringLiteral("import"), exported}));
    EXPECT_EQ(runBare(other + QStringList{QStringLiteral("categories"), QStringLiteral("list")}).outLines(), RoundTripCategories);
}

TEST_F(ExchangeTool, ReimportFindsCategoriesByExactName)
{
    importLines(RoundTripLines);
    const QString again =
        writeFile(QStringLiteral("again.txt"),
                  exchangeFile({RoundTripLines[0], exchangeLine(QStringLiteral("pharmacy"), QStringLiteral("3"), 1,
                                                                false, QStringLiteral("x"))}));
    const ToolResult result = run({QStringLiteral("import"), again});
    EXPECT_TOOL_OK(result);
    // "Pharmacy" matches the existing category exactly and adds none, while "pharmacy" differs in
    // case and is new, so 1 category. Both lines still add an expression, giving 2.
    EXPECT_EQ(result.out, QStringLiteral("added 1 category and 2 expressions\n"));
}

struct BadImportCase {
    const char *name;
    bool fileExists;
    QByteArray bytes;
    QString errorStart; // after "sorvex-filter: "; "%1" stands for the file's path
};

class BadImport : public ToolTest, public testing::WithParamInterface<BadImportCase> {};

TEST_P(BadImport, NamesTheProblemAndChangesNothing)
{
    importLines({exchangeLine(QStringLiteral("Kept"), QStringLiteral("3"), 1, false, QStringLiteral("kept"))});
    const QString file = path(QStringLiteral("import.txt"));
    if (GetParam().fileExists)
        writeFile(QStringLiteral("import.txt"), GetParam().bytes);
    ageDataFiles();
    const FolderState before = dataState();

    const ToolResult result = run({QStringLiteral("import"), file});
    EXPECT_EQ(result.exitCode, 1) << result;
    EXPECT_EQ(result.out, QString());
    ASSERT_EQ(result.errLines().size(), 1) << result;
    // For MissingFile the expected start is empty, so only the prefix and the file path are
    // checked.
    const QString start = GetParam().errorStart.isEmpty() ? QString() : GetParam().errorStart.arg(file);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("sorvex-filter: ") + start)) << result;
    EXPECT_TRUE(result.err.contains(file)) << result;
    // A failed import must write nothing to the data folder.
    EXPECT_EQ(changedFiles(before, dataState()), QStringList());
}

const QByteArray GoodLine = exchangeLine(QStringLiteral("New"), QStringLiteral("3"), 1, false, QStringLiteral("new"));

INSTANTIATE_TEST_SUITE_P(
    Cases, BadImport,
    testing::Values(BadImportCase{"RuleIdNotInteger", true, exchangeFile({GoodLine, "New\a3\ax\a0\anew"}),
                                  QStringLiteral("%1:3: ")},
                    BadImportCase{"FewerThanFiveFields", true, exchangeFile({GoodLine, GoodLine, "New\a3\a1\a0"}),
                                  QStringLiteral("%1:4: ")},
                    BadImportCase{"CaseNotBoolean", true, exchangeFile({"New\a3\a1\amaybe\anew", GoodLine}),
                                  QStringLiteral("%1:2: ")},
                    BadImportCase{"WrongHeader", true, "Sorvex Filters\r\n" + GoodLine + "\r\n",
                                  QStringLiteral("%1: not a filter exchange file")},
                    BadImportCase{"EmptyFile", true, {}, QStringLiteral("%1: not a filter exchange file")},
                    BadImportCase{"MissingFile", false, {}, QString()}),
    [](const testing::TestParamInfo<BadImportCase> &info) { return std::string(info.param.name); });

} // namespace
