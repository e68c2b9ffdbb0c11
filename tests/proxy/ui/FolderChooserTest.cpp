/*
 * Checks the Browse button beside the message directory field of an account form with no mailbox
 * given, using the fixture's scripted dialogs. Each case queues its folder picks, New Folder
 * presses and name inputs in order, then sets the field and clicks Browse. The click uses up those
 * answers one after another. The test then checks the chooser's start folder and buttons, the
 * field's final text, any folder made, every message box shown and the wording of each name
 * prompt. A second suite checks which existing folder the chooser opens in for a present, a
 * missing and an empty field.
 */
#include "UiTestSupport.h"

#include "proxy/ui/AccountForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace proxy::uitest {

namespace {

// What the user does in the folder chooser, in order.
struct ChooserStep {
    enum Kind { PressNewFolder, TypeName, CancelName, Choose, Cancel };
    Kind kind;
    // PressNewFolder and Choose values go through path() to become data-folder paths. The TypeName
    // text is the raw name typed, which may hold several levels.
    QString value; // the selected folder, the name typed or the folder chosen (data-folder relative)
};

struct ChooserCase {
    const char *name;
    QList<ChooserStep> steps;
    QString fieldAfter;         // data-folder relative; "<unchanged>" for the text before
    QString createdFolder;      // data-folder relative; empty: none expected
    // Compared in order with every message box shown; an empty list means none may appear.
    QStringList messages;       // "caption|text" of each message box
};

class FolderChooserTest : public DataFolderFixture, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(FolderChooserTest, BrowseFillsTheMessageDirectory)
{
    const ChooserCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("base"))));
    // A plain file inside base, so asking for a new folder under it cannot succeed.
    writeFile(path(QStringLiteral("base/plain.txt")), "a file, not a folder");
    for (const ChooserStep &step : c.steps) {
        // Each step becomes one queued scripted answer; a cancelled name or folder is queued as
        // nullopt.
        switch (step.kind) {
        case ChooserStep::PressNewFolder:
            dialogs.queueFolderButtonPress(path(step.value));
            break;
        case ChooserStep::TypeName:
            dialogs.queueInput(step.value);
            break;
        case ChooserStep::CancelName:
            dialogs.queueInput(std::nullopt);
            break;
        case ChooserStep::Choose:
            dialogs.queueFolder(path(step.value));
            break;
        case ChooserStep::Cancel:
            dialogs.queueFolder(std::nullopt);
            break;
        }
    }
    TAccountForm form(*data, std::nullopt, nullptr);
    form.show();
    auto *field = child<QLineEdit>(&form, "edtMessageDir");
    field->setText(path(QStringLiteral("base")));

    QTest::mouseClick(child<QPushButton>(&form, "btnBrowse"), Qt::LeftButton);

    // The first dialog shown is the chooser itself. It has an empty caption, a "New Folder" extra
    // button, and starts at the folder in the field.
    ASSERT_FALSE(dialogs.shown().isEmpty());
    const ui::ShownDialog chooser = dialogs.shown().first();
    EXPECT_EQ(chooser.kind, ui::ShownDialog::Kind::Folder);
    EXPECT_EQ(chooser.caption, QString());
    EXPECT_EQ(chooser.extraButton, QStringLiteral("New Folder"));
    EXPECT_EQ(chooser.value, path(QStringLiteral("base")));
    const QString expectedField =
        c.fieldAfter == QLatin1String("<unchanged>") ? path(QStringLiteral("base")) : path(c.fieldAfter);
    // The field may hold native separators, so it is turned to forward slashes before being
    // compared with path().
    EXPECT_EQ(QDir::fromNativeSeparators(field->text()), expectedField);
    if (!c.createdFolder.isEmpty()) {
        EXPECT_TRUE(QFileInfo(path(c.createdFolder)).isDir()) << c.createdFolder.toStdString();
    }
    QStringList messages;
    for (const ui::ShownDialog &shown : dialogs.shownMessages())
        messages.append(shown.caption + '|' + shown.text);
    EXPECT_EQ(messages, c.messages);
    // Every name prompt shown, in any case, must ask with the same caption, label and default
    // text.
    for (const ui::ShownDialog &shown : dialogs.shown()) {
        if (shown.kind != ui::ShownDialog::Kind::Input)
            continue;
        EXPECT_EQ(shown.caption, QStringLiteral("Create new folder"));
        EXPECT_EQ(shown.text, QStringLiteral("Name"));
        EXPECT_EQ(shown.value, QStringLiteral("New Folder"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FolderChooserTest,
    ::testing::Values(
        ChooserCase{"ChooseAFolder", {{ChooserStep::Choose, "base/chosen"}}, "base/chosen", {}, {}},
        ChooserCase{"Cancel", {{ChooserStep::Cancel, {}}}, "<unchanged>", {}, {}},
        ChooserCase{"NewFolderWithParents",
                    {{ChooserStep::PressNewFolder, "base"}, {ChooserStep::TypeName, "Mail/Ann"}},
                    "base/Mail/Ann", "base/Mail/Ann", {}},
        ChooserCase{"NewFolderNameCancelledKeepsTheChooserOpen",
                    {{ChooserStep::PressNewFolder, "base"}, {ChooserStep::CancelName, {}},
                     {ChooserStep::Choose, "base/picked"}},
                    "base/picked", {}, {}},
        ChooserCase{"NewFolderThatCannotBeCreated",
                    {{ChooserStep::PressNewFolder, "base/plain.txt"}, {ChooserStep::TypeName, "sub"},
                     {ChooserStep::Cancel, {}}},
                    "<unchanged>", {}, {"Error|Can't create folder"}}),
    [](const ::testing::TestParamInfo<ChooserCase> &info) { return std::string(info.param.name); });

struct ChooserStartCase {
    const char *name;
    QString field;  // data-folder relative, "" for an empty field
    QString start;  // data-folder relative
};

class FolderChooserStartTest : public DataFolderFixture, public ::testing::WithParamInterface<ChooserStartCase> {};

TEST_P(FolderChooserStartTest, OpensInTheNearestFolderThatExists)
{
    const ChooserStartCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("base"))));
    TAccountForm form(*data, std::nullopt, nullptr);
    form.show();
    child<QLineEdit>(&form, "edtMessageDir")->setText(c.field.isEmpty() ? QString() : path(c.field));
    QTest::mouseClick(child<QPushButton>(&form, "btnBrowse"), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 1);
    // Both sides pass through cleanPath, so a trailing slash or "." does not decide the match. The
    // missing deeper path opens at base, and an empty field opens at path("."), the data folder.
    EXPECT_EQ(QDir::cleanPath(dialogs.shown().first().value), QDir::cleanPath(path(c.start)));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FolderChooserStartTest,
    ::testing::Values(ChooserStartCase{"Existing", "base", "base"},
                      ChooserStartCase{"ProposedNotYetMade", "base/missing/deeper/", "base"},
                      ChooserStartCase{"Empty", "", "."}),
    [](const ::testing::TestParamInfo<ChooserStartCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace proxy::uitest
