/*
 * Tests the filter tool's command-line handling through ToolTest runs. The tests cover commands
 * that are refused with one error line and exit status 2 or 1, help output, the default data
 * folder, and a data folder others can write to. The refusal cases are table-driven: their
 * arguments contain marks that are swapped for the test's data folder and a written message file
 * before each run.
 */
#include "ToolRunner.h"

#include <QDir>
#include <QFile>

namespace {

const QString DataDirMark = QStringLiteral("%DATA%");
const QString MessageMark = QStringLiteral("%MESSAGE%");

// One refused command line, named for the generated test name. exitCode defaults to 2, so only
// cases with status 1 give a third value.
struct ArgumentsCase {
    const char *name;
    QStringList arguments; // %DATA% and %MESSAGE% stand for the data folder and a message file
    int exitCode = 2;      // 2: a wrong command line; 1: understood but impossible
};

class BadArguments : public ToolTest, public testing::WithParamInterface<ArgumentsCase> {
protected:
    // Writes the message file on every call, so a case that names it finds a real file. Both marks
    // are replaced in a copy of each argument, and the parameter stays untouched.
    QStringList expanded(const QStringList &arguments) const
    {
        const QString message = writeFile(QStringLiteral("message.eml"), "Subject: hi\n\n");
        QStringList result;
        for (QString argument : arguments)
            result.append(argument.replace(DataDirMark, dataDir()).replace(MessageMark, message));
        return result;
    }

    // Hidden files are listed as well, so a dot-file written by the tool would also fail the test.
    QStringList filesIn(const QString &relative) const
    {
        return QDir(path(relative)).entryList(QDir::Files | QDir::Hidden);
    }
};

// Refused before anything is written: neither the given nor the default data folder gets a file.
TEST_P(BadArguments, RefusedWithOneLine)
{
    const ToolResult result = runBare(expanded(GetParam().arguments));
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result;
    EXPECT_EQ(result.out, QString()) << result;
    ASSERT_EQ(result.errLines().size(), 1) << result;
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("sorvex-filter: "))) << result;
    // Both the folder passed with --data-dir and the default folder under xdg must stay empty,
    // whatever the case passes.
    EXPECT_EQ(filesIn(QStringLiteral("data")), QStringList());
    EXPECT_EQ(filesIn(QStringLiteral("xdg/sorvex")), QStringList());
}

// The cases with status 1 have a valid command line whose work cannot be done: a missing message
// file, a device instead of a file, or an export path in a missing folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    testing::Values(
        ArgumentsCase{"NoArguments", {}}, ArgumentsCase{"OnlyDataDir", {"--data-dir", DataDirMark}},
        ArgumentsCase{"DataDirWithoutValue", {"--data-dir"}},
        ArgumentsCase{"DataDirEmpty", {"--data-dir=", "categories"}},
        ArgumentsCase{"UnknownOption", {"--verbose", "categories"}},
        ArgumentsCase{"UnknownCommand", {"--data-dir", DataDirMark, "purge"}},
        ArgumentsCase{"ClassifyWithoutMessages", {"--data-dir", DataDirMark, "classify", "--count"}},
        ArgumentsCase{"ClassifyUnknownOption", {"--data-dir", DataDirMark, "classify", "--all", MessageMark}},
        ArgumentsCase{"ClassifyCountTwice", {"--data-dir", DataDirMark, "classify", "--count", "--count", MessageMark}},
        ArgumentsCase{"ClassifyMissingFile",
                      {"--data-dir", DataDirMark, "classify", "--count", MessageMark, "nowhere.eml"}, 1},
        ArgumentsCase{"ClassifyDevice", {"--data-dir", DataDirMark, "classify", "--count", "/dev/zero"}, 1},
        ArgumentsCase{"ImportWithoutFile", {"--data-dir", DataDirMark, "import"}},
        ArgumentsCase{"ImportTwoFiles", {"--data-dir", DataDirMark, "import", MessageMark, MessageMark}},
        ArgumentsCase{"ExportWithoutFile", {"--data-dir", DataDirMark, "export"}},
        ArgumentsCase{"ExportIntoMissingFolder", {"--data-dir", DataDirMark, "export", "/nonexistent/folder/f.txt"}, 1},
        ArgumentsCase{"FriendsWithoutAction", {"--data-dir", DataDirMark, "friends"}},
        ArgumentsCase{"FriendsUnknownAction", {"--data-dir", DataDirMark, "friends", "clear"}},
        ArgumentsCase{"FriendsAddWithoutName", {"--data-dir", DataDirMark, "friends", "add"}},
        ArgumentsCase{"FriendsAddTwoNames", {"--data-dir", DataDirMark, "friends", "add", "a@x.org", "b@x.org"}},
        ArgumentsCase{"BlackListListWithName", {"--data-dir", DataDirMark, "blacklist", "list", "spam"}},
        ArgumentsCase{"BlackListRemoveWithoutName", {"--data-dir", DataDirMark, "blacklist", "remove"}},
        ArgumentsCase{"CategoriesWithArgument", {"--data-dir", DataDirMark, "categories", "all"}},
        ArgumentsCase{"CategoriesListWithArgument", {"--data-dir", DataDirMark, "categories", "list", "all"}},
        ArgumentsCase{"CategoriesAddWithoutName", {"--data-dir", DataDirMark, "categories", "add"}},
        ArgumentsCase{"CategoriesAddBlankName", {"--data-dir", DataDirMark, "categories", "add", "  "}},
        ArgumentsCase{"ExpressionsAddWithoutRule",
                      {"--data-dir", DataDirMark, "expressions", "add", "Ads", "x", "--fields", "Subject"}},
        ArgumentsCase{"ExpressionsAddWithoutFields",
                      {"--data-dir", DataDirMark, "expressions", "add", "Ads", "x", "--rule", "Contains"}},
        ArgumentsCase{"ExpressionsRemoveWithoutNumber", {"--data-dir", DataDirMark, "expressions", "remove", "Ads"}},
        ArgumentsCase{"CountForAnotherCommand", {"--data-dir", DataDirMark, "export", "f.txt", "--count"}}),
    [](const testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.name); });

// Each parameter is a whole argument list that should print the usage text.
class Help : public ToolTest, public testing::WithParamInterface<QStringList> {};

TEST_P(Help, PrintsUsage)
{
    const ToolResult result = runBare(GetParam());
    EXPECT_TOOL_OK(result);
    EXPECT_TRUE(result.out.startsWith(QStringLiteral("Usage: sorvex-filter [--data-dir DIR] COMMAND "))) << result;
    for (const char *expected :
         {"\n  classify MESSAGE... [--count]\n", "\n  categories add NAME [--action ACTION]\n",
          "\n  expressions add CATEGORY [CONTENT] --fields FIELD,... --rule RULE [--case ignore|exact]\n",
          // the exchange format, with the names and ids a user needs to write one
          "\"Sorvex filters\"", "BEL (code 7)", "1 Contains, 2 Contains word", "1 From, 2 To, 3 Subject",
          "\nExit status: 0 success; 1 "})
        EXPECT_TRUE(result.out.contains(QString::fromUtf8(expected))) << expected << '\n' << result;
    EXPECT_EQ(result.err, QString());
}

// The third list shows that --help wins even with a bogus command after it and a data folder
// before it.
INSTANTIATE_TEST_SUITE_P(Cases, Help,
                         testing::Values(QStringList{"--help"}, QStringList{"-h"},
                                         QStringList{"--data-dir", "x", "--help", "bogus"}));

// The first run names no data folder; listing that same xdg path explicitly proves the default
// folder received the friend.
TEST_F(ToolTest, DefaultDataFolderIsUnderTheUserDataFolder)
{
    EXPECT_TOOL_OK(runBare({QStringLiteral("friends"), QStringLiteral("add"), QStringLiteral("a@x.org")}));
    const ToolResult listed = runBare({QStringLiteral("--data-dir"), path(QStringLiteral("xdg/sorvex")),
                                       QStringLiteral("friends"), QStringLiteral("list")});
    EXPECT_EQ(listed.outLines(), QStringList{QStringLiteral("a@x.org")}) << listed;
}

// Whoever else may write into the folder could put links in place of its files: the tool
// neither reads nor writes anything in it.
TEST_F(ToolTest, DataFolderWritableByOthersIsRefused)
{
    // Owner and others get full rights while the group gets none, which the tool's message gives
    // as mode 0707.
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    ASSERT_TRUE(QFile::setPermissions(dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    const ToolResult result = run({QStringLiteral("friends"), QStringLiteral("add"), QStringLiteral("a@x.org")});
    EXPECT_EQ(result.exitCode, 1) << result;
    EXPECT_EQ(result.errLines(), QStringList{QStringLiteral("sorvex-filter: the data folder %1 can be written by other "
                                                            "users (mode 0707) (fix its permissions, or choose another "
                                                            "folder with --data-dir DIR)")
                                                 .arg(dataDir())})
        << result;
    // The refusal comes before anything is written: the folder the test created stays empty.
    EXPECT_TRUE(QDir(dataDir()).isEmpty());
}

} // namespace
