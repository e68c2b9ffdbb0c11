/*
 * Tests how postwick::parseArguments and isWindowProgram decide how Postwick runs. "/tray" in any
 * letter case is accepted anywhere and sets the same tray flag as --tray, unless it is the value
 * of --data-dir. The program runs as a window program unless --headless or a command is given.
 * With --headless, the tray flag is still recorded. Refusals are matched by the start of the
 * UsageError message.
 */
#include "apps/postwick/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct ArgumentsCase {
    const char *name;
    QStringList arguments;
    bool windowProgram;
    bool tray;
};

class PostwickArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(PostwickArguments, ChooseTheWayToRun)
{
    // The tray flag is read with inv.has("tray") whether it was given as /tray or --tray.
    const cli::Invocation inv = postwick::parseArguments(GetParam().arguments);
    EXPECT_EQ(postwick::isWindowProgram(inv), GetParam().windowProgram);
    EXPECT_EQ(inv.has(QStringLiteral("tray")), GetParam().tray);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostwickArguments,
    testing::Values(ArgumentsCase{"Nothing", {}, true, false},
                    ArgumentsCase{"TrayLower", {"/tray"}, true, true},
                    ArgumentsCase{"TrayCapitals", {"/TRAY"}, true, true},
                    ArgumentsCase{"TrayMixed", {"/Tray"}, true, true},
                    ArgumentsCase{"TrayAfterDataDir", {"--data-dir", "/tmp/x", "/tRaY"}, true, true},
                    ArgumentsCase{"TrayAsLongOption", {"--tray"}, true, true},
                    ArgumentsCase{"TrayAsAFolderName", {"--data-dir", "/tray"}, true, false},
                    ArgumentsCase{"Headless", {"--headless"}, false, false},
                    ArgumentsCase{"HeadlessIgnoresTray", {"/tray", "--headless"}, false, true},
                    ArgumentsCase{"Command", {"users", "list"}, false, false}),
    [](const testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.name); });

struct RefusedCase {
    const char *name;
    QStringList arguments;
    const char *message; // the start of the one-line reason
};

class PostwickRefusedArguments : public testing::TestWithParam<RefusedCase> {};

TEST_P(PostwickRefusedArguments, WithOneLineReason)
{
    try {
        postwick::parseArguments(GetParam().arguments);
        FAIL() << "accepted";
    } catch (const cli::UsageError &e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(GetParam().message)) << e.what();
    }
}

// A "tray" without the slash, or a longer word such as "/trayed", is an unknown command, while
// --headless and /tray are refused next to any command; the /tray refusal names it as --tray.
// "entries add" requires --server, and "users" alone lists the words it takes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostwickRefusedArguments,
    testing::Values(RefusedCase{"TrayWithoutSlash", {"tray"}, "unknown command \"tray\""},
                    RefusedCase{"LongerThanTray", {"/trayed"}, "unknown command \"/trayed\""},
                    RefusedCase{"HeadlessWithCommand", {"--headless", "users", "list"},
                                "users list does not take --headless"},
                    RefusedCase{"TrayWithCommand", {"users", "add", "ann", "/tray"}, "users add does not take --tray"},
                    RefusedCase{"EntryWithoutServer", {"entries", "add", "ann", "--login", "bob"},
                                "entries add needs --server HOST"},
                    RefusedCase{"UsersAlone", {"users"}, "users needs one of: list, add, remove"}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

} // namespace
