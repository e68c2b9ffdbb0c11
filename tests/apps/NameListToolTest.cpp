/*
 * Runs the built sorvex-filter on its friends and blacklist commands and checks what each command
 * does to the list. Each case first adds its existing names through the tool, ages the data files,
 * takes a snapshot of the data folder and then runs the one command under test. A success must
 * print nothing on stderr and, for add and remove, exactly one confirmation line. A refusal must
 * print one "sorvex-filter: " line on stderr, exit with 2 for a wrong argument or 1 otherwise, and
 * leave every data file untouched. Every case ends by comparing the output of list.
 */
#include "ToolRunner.h"

namespace {

// One list command and everything the tool must print and store afterwards.
struct NameListCase {
    const char *name;
    const char *list; // "friends" or "blacklist"
    QStringList existing;
    QStringList command; // after the list name
    QString error;       // part of the stderr line; empty when the command succeeds
    QStringList listed;  // "list" afterwards
    // Only read when error is set.
    bool wrongArgument = false; // refused as a wrong command line (exit 2) rather than a failure (1)
    QString said = {};          // the confirmation of an add or remove that succeeds
};

class NameList : public ToolTest, public testing::WithParamInterface<NameListCase> {};

TEST_P(NameList, ChangesTheListOrRefuses)
{
    const NameListCase &c = GetParam();
    const QString list = QString::fromUtf8(c.list);
    for (const QString &name : c.existing)
        runOk({list, QStringLiteral("add"), name});
    // Moving the file times an hour back lets the snapshot catch a rewrite that happens within the
    // same second.
    ageDataFiles();
    const FolderState before = dataState();

    const ToolResult result = run(QStringList{list} + c.command);
    if (c.error.isEmpty()) {
        EXPECT_TOOL_OK(result);
        EXPECT_EQ(result.err, QString());
        // list prints the names rather than a confirmation, so the single confirmation line is
        // only checked for add and remove. Every case gives a non-empty command, so first() is
        // valid.
        if (c.command.first() != QLatin1String("list")) {
            EXPECT_EQ(result.outLines(), QStringList{c.said});
        }
    } else {
        EXPECT_EQ(result.exitCode, c.wrongArgument ? 2 : 1) << result;
        ASSERT_EQ(result.errLines().size(), 1) << result;
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("sorvex-filter: "))) << result;
        EXPECT_TRUE(result.err.contains(c.error)) << result;
        // A refused command must not rewrite or touch any data file, which the bytes and
        // modification times compared by changedFiles show.
        EXPECT_EQ(changedFiles(before, dataState()), QStringList());
    }
    const ToolResult listed = run({list, QStringLiteral("list")});
    EXPECT_TOOL_OK(listed);
    EXPECT_EQ(listed.outLines(), c.listed);
}

const QString Add = QStringLiteral("add");
const QString Remove = QStringLiteral("remove");
// 46 letters plus "@b.c" make exactly 50 characters, the longest friend accepted; one more
// character is refused as a wrong argument.
const QString Fifty = QString(46, QLatin1Char('a')) + QStringLiteral("@b.c");

// list keeps the order in which names were added. Names are trimmed, and the confirmation echoes
// the trimmed name as typed. Friends must be whole addresses and are matched ignoring case for
// duplicates and removal. Black-list entries may be any fragment and are matched exactly, so
// "SPAM.example" is added beside "spam.example" and "Spam.example" is not removed. An empty or too
// long name exits with 2, while a duplicate or a missing name exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameList,
    testing::Values(
        NameListCase{"FriendsListInTableOrder",
                     "friends",
                     {"c@x.org", "a@x.org", "b@x.org"},
                     {"list"},
                     {},
                     {"c@x.org", "a@x.org", "b@x.org"}},
        NameListCase{"FriendAddedTrimmed", "friends", {}, {Add, "  a@x.org\t"}, {}, {"a@x.org"}, false,
                     "added a@x.org to the friends list"},
        NameListCase{"FriendOfFiftyCharacters", "friends", {}, {Add, Fifty}, {}, {Fifty}, false,
                     "added " + Fifty + " to the friends list"},
        NameListCase{"FriendOfFiftyOneCharacters", "friends", {}, {Add, "x" + Fifty}, "longer than 50", {}, true},
        NameListCase{"FriendBlank", "friends", {"a@x.org"}, {Add, "   "}, "empty", {"a@x.org"}, true},
        NameListCase{
            "FriendDuplicateInOtherCase", "friends", {"a@x.org"}, {Add, "A@X.org"}, "already in the list", {"a@x.org"}},
        NameListCase{"FriendRemovedIgnoringCase",
                     "friends",
                     {"a@x.org", "b@x.org", "c@x.org"},
                     {Remove, " B@X.ORG "},
                     {},
                     {"a@x.org", "c@x.org"},
                     false,
                     "removed B@X.ORG from the friends list"},
        NameListCase{
            "FriendRemoveMissing", "friends", {"a@x.org"}, {Remove, "b@x.org"}, "not in the list", {"a@x.org"}},
        NameListCase{"BlackListAddedInOtherCase",
                     "blacklist",
                     {"spam.example"},
                     {Add, "SPAM.example"},
                     {},
                     {"spam.example", "SPAM.example"},
                     false,
                     "added SPAM.example to the black list"},
        NameListCase{"BlackListDuplicate",
                     "blacklist",
                     {"spam.example"},
                     {Add, " spam.example"},
                     "already in the list",
                     {"spam.example"}},
        NameListCase{"BlackListRemoveExact",
                     "blacklist",
                     {"spam.example", "junk.example"},
                     {Remove, "spam.example"},
                     {},
                     {"junk.example"},
                     false,
                     "removed spam.example from the black list"},
        NameListCase{"BlackListRemoveInOtherCase",
                     "blacklist",
                     {"spam.example"},
                     {Remove, "Spam.example"},
                     "not in the list",
                     {"spam.example"}},
        NameListCase{"BlackListBlank", "blacklist", {}, {Add, ""}, "empty", {}, true},
        // a friend is a whole address, as the sender's address is compared with it
        NameListCase{"FriendNotAnAddress", "friends", {}, {Add, "not an address"}, "not a whole address", {}, true},
        NameListCase{"FriendWithDisplayName", "friends", {}, {Add, "Bob <bob@x.org>"}, "not a whole address", {}, true},
        NameListCase{"FriendDomainOnly", "friends", {}, {Add, "@x.org"}, "not a whole address", {}, true},
        NameListCase{"FriendWithoutDomain", "friends", {}, {Add, "bob@"}, "not a whole address", {}, true},
        NameListCase{"FriendTwoAts", "friends", {}, {Add, "bob@x@y.org"}, "not a whole address", {}, true},
        NameListCase{"FriendDomainOfDots", "friends", {}, {Add, "bob@x..org"}, "not a whole address", {}, true},
        NameListCase{"BlackListTakesAFragment", "blacklist", {}, {Add, "cheap pills"}, {}, {"cheap pills"}, false,
                     "added cheap pills to the black list"}),
    [](const testing::TestParamInfo<NameListCase> &info) { return std::string(info.param.name); });

// The desktop keeps the rows of a list file it cannot read; the tool refuses rather than
// overwrite them.
TEST_F(ToolTest, UnreadableListFileIsAnErrorAndStaysUntouched)
{
    // A friends.dat that is not a table makes each command that needs the friends list fail.
    writeFile(QStringLiteral("data/friends.dat"), "not a table\n");
    const QString message = writeFile(QStringLiteral("message.eml"), "From: a@x.org\n\n");
    ageDataFiles();
    const FolderState before = dataState();
    // Adding, listing and classifying must each fail with exit 1 and a single stderr line naming
    // friends.dat.
    for (const QStringList &command :
         {QStringList{"friends", "add", "a@x.org"}, QStringList{"friends", "list"}, QStringList{"classify", message}}) {
        const ToolResult result = run(command);
        EXPECT_EQ(result.exitCode, 1) << result;
        ASSERT_EQ(result.errLines().size(), 1) << result;
        EXPECT_TRUE(result.err.contains(QStringLiteral("friends.dat"))) << result;
    }
    EXPECT_EQ(changedFiles(before, dataState()), QStringList());
}

} // namespace
