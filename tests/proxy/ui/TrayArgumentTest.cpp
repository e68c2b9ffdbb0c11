/*
 * Checks startsInTray against a table of argument lists. Each TrayCase row runs once, and the last
 * argument to the suite names that run after the row's name field, so a failure points at its row.
 */
#include "proxy/ui/TrayArgument.h"

#include <gtest/gtest.h>

namespace proxy {

namespace {

// One row of the table. name becomes the gtest run name, so it must be a unique identifier of
// letters, digits or underscores. tray is the result the row expects.
struct TrayCase {
    const char *name;
    QStringList arguments;
    bool tray;
};

class TrayArgumentTest : public ::testing::TestWithParam<TrayCase> {};

TEST_P(TrayArgumentTest, FindsTrayInAnyLetterCase)
{
    EXPECT_EQ(startsInTray(GetParam().arguments), GetParam().tray);
}

// The false rows pin the match to a whole argument equal to /tray, in any letter case. A missing
// slash, a double dash, a longer word or a path that starts with /tray must all fail.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TrayArgumentTest,
    ::testing::Values(TrayCase{"Lower", {"/tray"}, true},
                      TrayCase{"Capitals", {"/TRAY"}, true},
                      TrayCase{"Mixed", {"/Tray"}, true},
                      TrayCase{"AfterOtherOptions", {"--data-dir", "/tmp/x", "/tRaY"}, true},
                      TrayCase{"None", {}, false},
                      TrayCase{"WithoutSlash", {"tray"}, false},
                      TrayCase{"DoubleDash", {"--tray"}, false},
                      TrayCase{"Longer", {"/trayed"}, false},
                      TrayCase{"AsAFolderName", {"--data-dir", "/tray/x"}, false}),
    [](const ::testing::TestParamInfo<TrayCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace proxy
