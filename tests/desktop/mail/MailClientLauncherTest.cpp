// Starting the mail client after a process run: what is started, and what the user is told
// when it cannot be.
#include "desktop/mail/MailClientLauncher.h"

#include "platform/os/RecordingProgramLauncher.h"

#include <gtest/gtest.h>

namespace {

// One mailClient setting, how the recording launcher answers, and what it must have recorded: the
// text inside the square brackets, split into program and arguments, with single quotes keeping "a
// b" as one argument.
struct LaunchCase {
    const char *name;
    QString mailClient;
    bool launcherSucceeds;
    QList<os::RecordingProgramLauncher::Start> started;
    bool reported; // the error box is asked for
};

class MailClientLauncherTest : public testing::TestWithParam<LaunchCase> {};

TEST_P(MailClientLauncherTest, StartsTheBracketedCommandOrReportsWhyNot)
{
    const LaunchCase &c = GetParam();
    os::RecordingProgramLauncher launcher;
    launcher.succeeds = c.launcherSucceeds;
    QStringList reports;
    // The report callback's third string is ignored; caption and text are joined with "|" so a
    // single string comparison checks both.
    desktop::MailClientLauncher starter(
        [&reports](const QString &caption, const QString &text, const QString &) {
            reports.append(caption + QLatin1Char('|') + text);
        },
        nullptr, launcher);

    starter.startMailClient(c.mailClient);

    EXPECT_EQ(launcher.started, c.started);
    // Each refusal (too long, unclosed quote) and a failing launcher give the same report, while a
    // setting without brackets starts nothing and reports nothing.
    EXPECT_EQ(reports, c.reported ? QStringList{"Error|Error running mail client"} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MailClientLauncherTest,
    testing::Values(
        LaunchCase{"Started", "Mail Reader [mailreader --compose 'a b']", true, {{"mailreader", {"--compose", "a b"}}}, false},
        LaunchCase{"NoBracketStartsNothingAndSaysNothing", "Mail Reader", true, {}, false},
        LaunchCase{"LauncherFails", "Mail Reader [mailreader]", false, {{"mailreader", {}}}, true},
        LaunchCase{"TooLongIsRefusedWhole", "X [" + QString(300, u'a') + "]", true, {}, true},
        LaunchCase{"UnclosedQuoteStartsNothing", "X [mailreader 'open]", true, {}, true}),
    [](const testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

} // namespace
