/*
 * Tests the DelBox frame through BoxesFixture: its column titles and action pictures, its header
 * box, moving rows to the inbox and back, and which actions it enables. Rows go straight into the
 * data module's DelBox table through addCaught, and the grid is then read without any further
 * call. The rules suite varies the number of rows, the rows ticked by double clicks, and the idle
 * flag, then checks the enabled actions after updateActions.
 */
#include "BoxesFixture.h"

#include <QPlainTextEdit>
#include <QSplitter>

namespace desktopuitest {

namespace {

using DelboxTest = BoxesFixture;

// Returns the new row's id; action fills idaction and reason fills Prichina.
qint64 addCaught(table::Table &delBox, const QString &from, int action, const QString &reason)
{
    return delBox.id(delBox.append({{QStringLiteral("from"), from},
                                    {QStringLiteral("idaction"), action},
                                    {QStringLiteral("Prichina"), reason},
                                    {QStringLiteral("header"), QStringLiteral("From: ") + from}}));
}

// Action 1 shows its number and no picture, while actions 3 and 4 show a picture, and action 3
// shows no text.
TEST_F(DelboxTest, ShowsTheVerdictsActionAsAPictureForTheActionsThatSendMail)
{
    addCaught(dm->cdsDelBox, QStringLiteral("kill@example.org"), 1, QStringLiteral("Spam words"));
    addCaught(dm->cdsDelBox, QStringLiteral("bounce@example.org"), 3, QStringLiteral("Bounced"));
    addCaught(dm->cdsDelBox, QStringLiteral("copy@example.org"), 4, QStringLiteral("Header to owner"));
    QStringList titles;
    for (int column = 0; column < delGrid->model()->columnCount(); ++column)
        titles.append(delGrid->model()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(titles, (QStringList{"#", "@", "Action", "From", "To", "Subject", "Size", "Date", "Organization",
                                   "Reason"}));

    const auto actionCell = [&](int row) { return delGrid->model()->index(row, DelboxActionColumn); };
    EXPECT_EQ(delGrid->cellPicture(actionCell(0)), std::nullopt);
    EXPECT_EQ(delGrid->shownText(actionCell(0)), "1");
    EXPECT_EQ(delGrid->cellPicture(actionCell(1)), desktop::Picture::ActionErrorMessage);
    EXPECT_EQ(delGrid->shownText(actionCell(1)), QString());
    EXPECT_EQ(delGrid->cellPicture(actionCell(2)), desktop::Picture::ActionHeaderCopy);
    EXPECT_EQ(columnTexts(delGrid, DelboxReasonColumn), (QStringList{"Spam words", "Bounced", "Header to owner"}));
}

TEST_F(DelboxTest, TheHeaderBoxIsClosedAtFirstAndFollowsTheCurrentRow)
{
    auto *header = child<QPlainTextEdit>(delbox, "memHeader");
    // The header box sits in a splitter, and a last size of 0 means the box is closed.
    auto *splitter = qobject_cast<QSplitter *>(header->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->sizes().last(), 0);

    addCaught(dm->cdsDelBox, QStringLiteral("a@example.org"), 1, QStringLiteral("R"));
    addCaught(dm->cdsDelBox, QStringLiteral("b@example.org"), 1, QStringLiteral("R"));
    // Clicking row 1 makes it current, and the header box shows that row's header field.
    clickRow(delGrid, 1);
    EXPECT_EQ(header->toPlainText(), "From: b@example.org");
}

TEST_F(DelboxTest, ARowCaughtByTheFiltersComesBackAsMovedByHand)
{
    addCaught(dm->cdsDelBox, QStringLiteral("a@example.org"), 3, QStringLiteral("Bounced"));
    // With a single row there, the move takes that row to the inbox.
    trigger(delbox, "MoveToInBox");
    ASSERT_EQ(columnTexts(inGrid, InboxFromColumn), QStringList{"a@example.org"});
    trigger(inbox, "MoveToDelBox");
    // The row comes back with the reason "Moved from InBox" and action 0, so the action cell shows
    // "0" and no picture.
    EXPECT_EQ(columnTexts(delGrid, DelboxReasonColumn), QStringList{"Moved from InBox"});
    EXPECT_EQ(delGrid->cellPicture(delGrid->model()->index(0, DelboxActionColumn)), std::nullopt);
    EXPECT_EQ(delGrid->shownText(delGrid->model()->index(0, DelboxActionColumn)), "0");
}

// Gives the expected enabled state of the two actions for a count of rows, a count of ticked top
// rows and the idle flag.
struct DelRulesCase {
    const char *name;
    int rows;
    int ticked;
    bool idle;
    bool retrieveBody;
    bool moveToInBox;
};

class DelboxRulesTest : public BoxesFixture, public ::testing::WithParamInterface<DelRulesCase> {};

TEST_P(DelboxRulesTest, EnableTheActionsTheBoxAllows)
{
    const DelRulesCase &c = GetParam();
    for (int row = 0; row < c.rows; ++row)
        addCaught(dm->cdsDelBox, QStringLiteral("s%1@example.org").arg(row), 1, QStringLiteral("R"));
    for (int row = 0; row < c.ticked; ++row)
        doubleClickRow(delGrid, row);
    idle = c.idle;
    // Called by hand because changing idle sends no signal the frame could react to.
    delbox->updateActions();

    EXPECT_EQ(delRetrieveBody->isEnabled(), c.retrieveBody);
    EXPECT_EQ(frameAction(delbox, "MoveToInBox")->isEnabled(), c.moveToInBox);
    EXPECT_FALSE(delComplain->isEnabled()) << "its dialog does not exist yet";
    EXPECT_EQ(delbox->selectedCount(), c.ticked);
}

// Retrieving a body needs rows, no ticks and an idle program. Moving to the inbox needs rows and
// an idle program, whether or not rows are ticked.
INSTANTIATE_TEST_SUITE_P(States, DelboxRulesTest,
                         ::testing::Values(DelRulesCase{"NoRows", 0, 0, true, false, false},
                                           DelRulesCase{"RowsUnticked", 2, 0, true, true, true},
                                           DelRulesCase{"RowsTicked", 2, 1, true, false, true},
                                           DelRulesCase{"RowsDuringARun", 2, 0, false, false, false},
                                           DelRulesCase{"RowsTickedDuringARun", 2, 2, false, false, false}),
                         [](const ::testing::TestParamInfo<DelRulesCase> &info) { return std::string(info.param.name); });

TEST_F(DelboxTest, ResetSelectionUnticksEveryRow)
{
    addCaught(dm->cdsDelBox, QStringLiteral("a@example.org"), 1, QStringLiteral("R"));
    addCaught(dm->cdsDelBox, QStringLiteral("b@example.org"), 1, QStringLiteral("R"));
    doubleClickRow(delGrid, 0);
    doubleClickRow(delGrid, 1);
    // Two ticked rows disable retrieving a body, and resetSelection enables it again.
    EXPECT_FALSE(delRetrieveBody->isEnabled());
    delbox->resetSelection();
    EXPECT_EQ(delbox->selectedCount(), 0);
    EXPECT_TRUE(tickedRows(delGrid).isEmpty());
    EXPECT_TRUE(delRetrieveBody->isEnabled());
}

} // namespace

} // namespace desktopuitest
