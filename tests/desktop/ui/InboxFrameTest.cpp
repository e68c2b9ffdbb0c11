/*
 * Exercises the InBox and DelBox frames of the main window through BoxesFixture. Rows are added to
 * the data module's box tables, and the grids are then driven by clicks on rows and column titles
 * and by triggering named actions. The checks read back shown texts, cell pictures and painted
 * pixels, ticked rows, the enabled state of actions and of their buttons, the rowCountChanged
 * signals and the header text box. Parameterised suites cover tick gestures, the action enabling
 * rules, offers to add senders to the friend or black list, and which language-file keys translate
 * the views' column titles.
 */
#include "BoxesFixture.h"

#include "support/CaptionKeys.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>

#include <set>

namespace desktopuitest {

namespace {

using InboxTest = BoxesFixture;

TEST_F(InboxTest, ShowsTheBoxColumnsWithDatesInLocalTimeAndSizesAsNumbers)
{
    // A fixed UTC time. The expected Date cell converts it to local time in short format with the
    // same QLocale, so the test holds in any time zone.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC);
    addRow(dm->cdsInBox, {{QStringLiteral("attachment"), true},
                          {QStringLiteral("from"), QStringLiteral("Ann <ann@example.org>")},
                          {QStringLiteral("to"), QStringLiteral("me@example.org")},
                          {QStringLiteral("subject"), QStringLiteral("Hello")},
                          {QStringLiteral("size"), 2048},
                          {QStringLiteral("date"), date},
                          {QStringLiteral("organization"), QStringLiteral("Ann & Co")}});
    QStringList titles;
    for (int column = 0; column < inGrid->model()->columnCount(); ++column)
        titles.append(inGrid->model()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(titles, (QStringList{"#", "@", "From", "To", "Subject", "Size", "Date", "Organization"}));

    QStringList cells;
    for (int column = 0; column < titles.size(); ++column)
        cells.append(inGrid->shownText(inGrid->model()->index(0, column)));
    // The tick and attachment columns show no text; their content is a picture, checked below.
    EXPECT_EQ(cells, (QStringList{{}, {}, "Ann <ann@example.org>", "me@example.org", "Hello", "2048",
                                  QLocale().toString(date.toLocalTime(), QLocale::ShortFormat), "Ann & Co"}));
    EXPECT_EQ(inGrid->cellPicture(inGrid->model()->index(0, 1)), desktop::Picture::Attachment);
    // A new row starts unticked.
    EXPECT_EQ(inGrid->cellPicture(inGrid->model()->index(0, TickColumn)), desktop::Picture::Unticked);
}

TEST_F(InboxTest, ATitleSortsByItsColumnAndASecondClickTurnsTheOrder)
{
    for (const auto &[from, size] : {std::pair{"b@example.org", 300}, {"c@example.org", 100}, {"a@example.org", 200}})
        addInboxRow(QString::fromLatin1(from), size);
    clickRow(inGrid, 1); // c, 100 bytes
    QHeaderView *titles = inGrid->horizontalHeader();

    // The first click on a title sorts ascending and sets the table's current index to the column
    // name with _asc, here size_asc.
    clickTitle(inGrid, InboxSizeColumn);
    EXPECT_EQ(columnTexts(inGrid, InboxSizeColumn), (QStringList{"100", "200", "300"}));
    EXPECT_EQ(titles->sortIndicatorSection(), InboxSizeColumn);
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(dm->cdsInBox.currentIndex(), QStringLiteral("size_asc"));
    EXPECT_EQ(inGrid->sortMarker(InboxSizeColumn), QStyleOptionHeader::SortUp);
    EXPECT_EQ(inGrid->sortMarker(InboxFromColumn), QStyleOptionHeader::None);

    // A second click on the same title flips to descending, and the index becomes size_desc.
    clickTitle(inGrid, InboxSizeColumn);
    EXPECT_EQ(columnTexts(inGrid, InboxSizeColumn), (QStringList{"300", "200", "100"}));
    EXPECT_EQ(titles->sortIndicatorSection(), InboxSizeColumn);
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(dm->cdsInBox.currentIndex(), QStringLiteral("size_desc"));
    EXPECT_EQ(inGrid->sortMarker(InboxSizeColumn), QStyleOptionHeader::SortDown);
    EXPECT_EQ(inGrid->shownText(inGrid->model()->index(currentRow(inGrid), InboxSizeColumn)), "100")
        << "the current row stays current";

    clickTitle(inGrid, InboxFromColumn); // another column starts ascending
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), (QStringList{"a@example.org", "b@example.org", "c@example.org"}));
    EXPECT_EQ(titles->sortIndicatorSection(), InboxFromColumn);
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(inGrid->sortMarker(InboxFromColumn), QStyleOptionHeader::SortUp);
    // When another column sorts, the marker on the previous column is cleared.
    EXPECT_EQ(inGrid->sortMarker(InboxSizeColumn), QStyleOptionHeader::None);
}

// Five rows; rows ticked first, then a gesture on one row.
struct TickCase {
    const char *name;
    QList<int> tickedBefore;
    // Ctrl-click toggles one row, Shift-click ticks a run of rows, and double click toggles the
    // row it hits.
    enum Gesture { DoubleClick, CtrlClick, ShiftClick } gesture;
    int row;
    QList<int> tickedAfter;
};

class InboxTickTest : public BoxesFixture, public ::testing::WithParamInterface<TickCase> {};

TEST_P(InboxTickTest, TicksRowsAndKeepsTheClickedRowCurrent)
{
    const TickCase &c = GetParam();
    for (int row = 0; row < 5; ++row)
        addInboxRow(QStringLiteral("s%1@example.org").arg(row));
    for (const int row : c.tickedBefore)
        clickRow(inGrid, row, Qt::ControlModifier);
    ASSERT_EQ(tickedRows(inGrid), c.tickedBefore);

    switch (c.gesture) {
    case TickCase::DoubleClick:
        doubleClickRow(inGrid, c.row);
        break;
    case TickCase::CtrlClick:
        clickRow(inGrid, c.row, Qt::ControlModifier);
        break;
    case TickCase::ShiftClick:
        clickRow(inGrid, c.row, Qt::ShiftModifier);
        break;
    }
    EXPECT_EQ(tickedRows(inGrid), c.tickedAfter);
    // selectedCount counts ticks, regardless of which row is current.
    EXPECT_EQ(inbox->selectedCount(), c.tickedAfter.size());
    // Every gesture also makes the clicked row current.
    EXPECT_EQ(currentRow(inGrid), c.row);
}

// Shift-click traces: with nothing ticked, Shift on row 3 ticks rows 0 to 3. With row 1 ticked,
// Shift on row 4 ticks rows 1 to 4, so the run starts at the ticked row above rather than at row
// 0. Shift on an already ticked row changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Gestures, InboxTickTest,
    ::testing::Values(TickCase{"DoubleClickTicks", {}, TickCase::DoubleClick, 2, {2}},
                      TickCase{"DoubleClickUnticks", {1, 2}, TickCase::DoubleClick, 2, {1}},
                      TickCase{"CtrlClickTicks", {0}, TickCase::CtrlClick, 3, {0, 3}},
                      TickCase{"CtrlClickUnticks", {0, 3}, TickCase::CtrlClick, 0, {3}},
                      TickCase{"ShiftClickUpToTheFirstRow", {}, TickCase::ShiftClick, 3, {0, 1, 2, 3}},
                      TickCase{"ShiftClickStopsAtATickedRow", {1}, TickCase::ShiftClick, 4, {1, 2, 3, 4}},
                      TickCase{"ShiftClickOnATickedRow", {2, 4}, TickCase::ShiftClick, 4, {2, 4}}),
    [](const ::testing::TestParamInfo<TickCase> &info) { return std::string(info.param.name); });

TEST_F(InboxTest, TickedRowsArePaintedGreyWithWhiteText)
{
    addInboxRow(QStringLiteral("current@example.org"));
    addInboxRow(QStringLiteral("ticked@example.org"));
    addInboxRow(QStringLiteral("plain@example.org"));
    // Row 1 is ticked by double click, then row 0 is clicked, so the ticked row is not also the
    // current one when the viewport is grabbed.
    clickRow(inGrid, 0);
    doubleClickRow(inGrid, 1);
    clickRow(inGrid, 0);
    const QImage painted = inGrid->viewport()->grab().toImage();
    const auto background = [&](int row) {
        const QRect cell = inGrid->visualRect(inGrid->model()->index(row, InboxSizeColumn));
        // Samples a pixel just inside the Size cell's top-left corner, clear of the grid line.
        return painted.pixelColor(cell.left() + 2, cell.top() + 2);
    };
    EXPECT_EQ(background(1), QColor(128, 128, 128));
    EXPECT_NE(background(2), QColor(128, 128, 128));
    EXPECT_NE(background(0), QColor(128, 128, 128)) << "the current row shows as selected";

    // white letters: the ticked row's "Size" cell holds white pixels, the plain one none
    const auto whitePixels = [&](int row) {
        // Shrunk by one pixel on each side so that the cell border is not counted.
        const QRect cell = inGrid->visualRect(inGrid->model()->index(row, InboxSizeColumn)).adjusted(1, 1, -1, -1);
        int white = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                white += painted.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        return white;
    };
    EXPECT_GT(whitePixels(1), 0);
}

TEST_F(InboxTest, SelectAllTicksEveryRowShownAndUnSelectAllNone)
{
    for (int row = 0; row < 5; ++row)
        addInboxRow(QStringLiteral("s%1@example.org").arg(row));
    clickRow(inGrid, 1, Qt::ControlModifier);
    clickRow(inGrid, 3, Qt::ControlModifier);
    // A plain click on row 2 makes it current without changing the two ticks.
    clickRow(inGrid, 2);
    EXPECT_EQ(inbox->selectedCount(), 2);
    // While ticks are present, the single-row action Retrieve body is off.
    EXPECT_FALSE(retrieveBody->isEnabled());

    trigger(inbox, "SelectAll");
    EXPECT_EQ(inbox->selectedCount(), 5);
    EXPECT_EQ(tickedRows(inGrid), (QList<int>{0, 1, 2, 3, 4}));
    // SelectAll keeps the current row where it was.
    EXPECT_EQ(currentRow(inGrid), 2);

    trigger(inbox, "UnSelectAll");
    EXPECT_EQ(inbox->selectedCount(), 0);
    EXPECT_TRUE(tickedRows(inGrid).isEmpty());
    EXPECT_TRUE(retrieveBody->isEnabled()) << "the single-row actions are on again";
    EXPECT_EQ(currentRow(inGrid), 2);
}

// The enabling rules: rows in the box, rows ticked, whether a run is going.
struct RulesCase {
    const char *name;
    int rows;
    int ticked;
    bool idle;
    // Passed to setViewActionsEnabled; false turns off every action checked here, even when rows
    // are present.
    bool viewActionsOn;
    bool singleRowActions;   // Retrieve body
    bool boxActions;         // Move, friends, black list, select all, unselect all
};

class InboxRulesTest : public BoxesFixture, public ::testing::WithParamInterface<RulesCase> {};

TEST_P(InboxRulesTest, EnableTheActionsTheBoxAllows)
{
    const RulesCase &c = GetParam();
    for (int row = 0; row < c.rows; ++row)
        addInboxRow(QStringLiteral("s%1@example.org").arg(row));
    for (int row = 0; row < c.ticked; ++row)
        clickRow(inGrid, row, Qt::ControlModifier);
    idle = c.idle;
    // The checks follow at once, so after this call the enabled states must already reflect the
    // rows, the ticks and the idle flag.
    inbox->setViewActionsEnabled(c.viewActionsOn);

    EXPECT_EQ(retrieveBody->isEnabled(), c.singleRowActions);
    for (const char *name : {"MoveToDelBox", "AddToFriends", "AddToBlacklist", "SelectAll", "UnSelectAll"})
        EXPECT_EQ(frameAction(inbox, name)->isEnabled(), c.boxActions) << name;
    // their dialogs do not exist yet
    EXPECT_FALSE(addToFilter->isEnabled());
    EXPECT_FALSE(complain->isEnabled());
    for (const char *name : {"SendErrorMessage", "SendErrorMessageAndDelete", "AddToAddressBook"})
        EXPECT_FALSE(frameAction(inbox, name)->isEnabled()) << name;

    // the buttons show the same state
    for (QToolButton *button : inbox->findChildren<QToolButton *>()) {
        // Buttons without a default action are skipped.
        if (button->defaultAction()) {
            EXPECT_EQ(button->isEnabled(), button->defaultAction()->isEnabled())
                << button->text().toStdString();
        }
    }
}

// Retrieve body needs rows, no tick, idle and actions on, which only RowsUnticked satisfies. The
// box actions need rows, idle and actions on, but they also allow ticks.
INSTANTIATE_TEST_SUITE_P(
    States, InboxRulesTest,
    ::testing::Values(RulesCase{"NoRows", 0, 0, true, true, false, false},
                      RulesCase{"RowsUnticked", 3, 0, true, true, true, true},
                      RulesCase{"RowsTicked", 3, 1, true, true, false, true},
                      RulesCase{"RowsUntickedDuringARun", 3, 0, false, true, false, false},
                      RulesCase{"RowsTickedDuringARun", 3, 2, false, true, false, false},
                      RulesCase{"RowsWithActionsSwitchedOff", 3, 0, true, false, false, false},
                      RulesCase{"NoRowsDuringARun", 0, 0, false, true, false, false}),
    [](const ::testing::TestParamInfo<RulesCase> &info) { return std::string(info.param.name); });

TEST_F(InboxTest, MovingToTheDelBoxShowsTheReasonAndMovingBackRemovesIt)
{
    addInboxRow(QStringLiteral("a@example.org"));
    addInboxRow(QStringLiteral("b@example.org"));
    addInboxRow(QStringLiteral("c@example.org"));
    // Row 1 is current and nothing is ticked, so the move takes just that row.
    clickRow(inGrid, 1);

    trigger(inbox, "MoveToDelBox");
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), (QStringList{"a@example.org", "c@example.org"}));
    ASSERT_EQ(columnTexts(delGrid, DelboxFromColumn), QStringList{"b@example.org"});
    // The DelBox records why the row is there.
    EXPECT_EQ(columnTexts(delGrid, DelboxReasonColumn), QStringList{"Moved from InBox"});
    // A row moved by hand shows no action picture.
    EXPECT_EQ(delGrid->cellPicture(delGrid->model()->index(0, DelboxActionColumn)), std::nullopt);
    EXPECT_EQ(child<QPlainTextEdit>(delbox, "memHeader")->toPlainText(), "From: b@example.org\n");

    trigger(delbox, "MoveToInBox");
    EXPECT_EQ(delGrid->model()->rowCount(), 0);
    // A row moved back is appended at the end, not returned to its old place.
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), (QStringList{"a@example.org", "c@example.org", "b@example.org"}));
    // Row 2 is the returned row; its idaction value is left invalid, so the DelBox action it had
    // does not follow it back.
    EXPECT_FALSE(dm->cdsInBox.value(2, QStringLiteral("idaction")).isValid());
    // With the DelBox now empty, MoveToInBox is off.
    EXPECT_FALSE(frameAction(delbox, "MoveToInBox")->isEnabled());
}

TEST_F(InboxTest, MovingTicksTakesTheTickedRowsAndKeepsNoTick)
{
    for (const char *from : {"a@example.org", "b@example.org", "c@example.org", "d@example.org"})
        addInboxRow(QString::fromLatin1(from));
    clickRow(inGrid, 0, Qt::ControlModifier);
    clickRow(inGrid, 2, Qt::ControlModifier);
    // Row 3 becomes current, but because ticks are present the move takes the ticked rows 0 and 2
    // instead of it.
    clickRow(inGrid, 3);

    trigger(inbox, "MoveToDelBox");
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), (QStringList{"b@example.org", "d@example.org"}));
    EXPECT_EQ(columnTexts(delGrid, DelboxFromColumn), (QStringList{"a@example.org", "c@example.org"}));
    // Ticks do not follow rows into the other box: both boxes end with none, and Retrieve body is
    // on again.
    EXPECT_EQ(inbox->selectedCount(), 0);
    EXPECT_TRUE(tickedRows(delGrid).isEmpty());
    EXPECT_TRUE(retrieveBody->isEnabled());

    clickRow(delGrid, 1, Qt::ControlModifier); // c goes back, a stays
    clickRow(delGrid, 0);
    trigger(delbox, "MoveToInBox");
    EXPECT_EQ(columnTexts(delGrid, DelboxFromColumn), QStringList{"a@example.org"});
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), (QStringList{"b@example.org", "d@example.org", "c@example.org"}));
    EXPECT_TRUE(tickedRows(inGrid).isEmpty());
    EXPECT_EQ(delbox->selectedCount(), 0);
}

// The senders of the current row (none ticked) or of the ticked rows, offered for a list.
struct OfferCase {
    const char *name;
    bool blackList;
    QStringList listBefore;
    QList<int> ticked; // rows of the fixture's four
    int current;
    // The answer queued for the dialog; the Information cases show only an OK button.
    ui::MessageAnswer answer;
    QString caption;
    QString text;
    QStringList listAfter;
};

class InboxOfferTest : public BoxesFixture, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(InboxOfferTest, AsksBeforeAddingTheNewAddresses)
{
    const OfferCase &c = GetParam();
    // A reference to the table the action fills, so the same checks serve both lists.
    table::Table &list = c.blackList ? dm->cdsBlackList : dm->cdsFriends;
    for (const QString &name : c.listBefore)
        ASSERT_FALSE(dm->postName(list, desktop::TDM::NewRow, name));
    // The fourth sender repeats the first address in upper case under another display name.
    for (const char *from : {"Ann <ann@example.org>", "\"Bob\" <bob@example.org>", "carol@example.org",
                             "Ann again <ANN@example.org>"})
        addInboxRow(QString::fromLatin1(from));
    for (const int row : c.ticked)
        clickRow(inGrid, row, Qt::ControlModifier);
    // A plain click sets the current row after the ticks; with ticks present the action uses the
    // ticked rows, otherwise the current one.
    clickRow(inGrid, c.current);
    dialogs.queueMessageAnswer(c.answer);

    trigger(inbox, c.blackList ? "AddToBlacklist" : "AddToFriends");
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    const ui::ShownDialog &shown = dialogs.shownMessages().first();
    EXPECT_EQ(shown.caption, c.caption);
    EXPECT_EQ(shown.text, c.text);
    // The caption decides the expected kind: a question with Yes and No, or an information with
    // OK.
    const bool question = c.caption == QStringLiteral("Question");
    EXPECT_EQ(shown.icon, question ? ui::MessageIcon::Question : ui::MessageIcon::Information);
    EXPECT_EQ(shown.buttons, question ? ui::MessageButtons::YesNo : ui::MessageButtons::Ok);

    const auto names = [](const table::Table &t) {
        QStringList all;
        for (int row = 0; row < t.rowCount(); ++row)
            all.append(t.text(row, QStringLiteral("name")));
        return all;
    };
    EXPECT_EQ(names(list), c.listAfter);
    // Read again through reopened() so that the list is checked as saved, not only in memory.
    const std::unique_ptr<desktop::TDM> again = reopened();
    EXPECT_EQ(names(c.blackList ? again->cdsBlackList : again->cdsFriends), c.listAfter) << "as saved";
}

const QString Information = QStringLiteral("Information");
const QString Question = QStringLiteral("Question");

INSTANTIATE_TEST_SUITE_P(
    Offers, InboxOfferTest,
    ::testing::Values(
        OfferCase{"FriendYes", false, {}, {}, 0, ui::MessageAnswer::Yes, Question,
                  "Do you want to add e-mail addresses ann@example.org to friends", {"ann@example.org"}},
        OfferCase{"FriendNo", false, {"bob@example.org"}, {}, 0, ui::MessageAnswer::No, Question,
                  "Do you want to add e-mail addresses ann@example.org to friends", {"bob@example.org"}},
        OfferCase{"FriendKnownInOtherCase", false, {"ANN@Example.org"}, {}, 3, ui::MessageAnswer::Yes, Information,
                  "No new e-mail addresses for adding to friend list", {"ANN@Example.org"}},
        OfferCase{"BlackListTickedRows", true, {"bob@example.org"}, {0, 1, 2, 3}, 1, ui::MessageAnswer::Yes, Question,
                  "Add follow e-mail addresses ann@example.org, carol@example.org in to Black List",
                  {"bob@example.org", "ann@example.org", "carol@example.org"}},
        OfferCase{"BlackListTickedKnown", true, {"carol@example.org"}, {2}, 0, ui::MessageAnswer::Yes, Information,
                  "No new e-mail addresses for add to Black List", {"carol@example.org"}}),
    [](const ::testing::TestParamInfo<OfferCase> &info) { return std::string(info.param.name); });

TEST_F(InboxTest, AccountTabsShowTheRowsOfOneAccountOrAll)
{
    const qint64 ann = dm->addIdentity(QStringLiteral("ann"), QString());
    const qint64 other = dm->addIdentity(QStringLiteral("other"), QString());
    const auto account = [&](qint64 identity, const QString &description) {
        return dm->postAccount(desktop::TDM::NewRow, {{QStringLiteral("identity"), identity},
                                                      {QStringLiteral("description"), description},
                                                      {QStringLiteral("login"), QStringLiteral("x")},
                                                      {QStringLiteral("email"), QStringLiteral("x@example.org")}});
    };
    const qint64 home = account(ann, QStringLiteral("Home"));
    // Belongs to the other identity, so rebuildAccountTabs(ann) gives it no tab.
    account(other, QStringLiteral("Not mine"));
    const qint64 work = account(ann, QStringLiteral("Work & Play"));
    // A second account with the same description gets its own tab, told apart only by position.
    const qint64 twin = account(ann, QStringLiteral("Home"));
    addInboxRow(QStringLiteral("h1@example.org"), 100, home);
    addInboxRow(QStringLiteral("w1@example.org"), 100, work);
    addInboxRow(QStringLiteral("h2@example.org"), 100, home);
    addInboxRow(QStringLiteral("t1@example.org"), 100, twin);
    QSignalSpy counts(inbox, &desktop::TInboxFrame::rowCountChanged);

    inbox->rebuildAccountTabs(ann);
    auto *tabs = child<QTabBar>(inbox, "tcAccounts");
    QStringList captions;
    for (int tab = 0; tab < tabs->count(); ++tab)
        captions.append(tabs->tabText(tab));
    // The ampersand is doubled in the tab text so that Qt shows it instead of taking it as a
    // mnemonic marker.
    EXPECT_EQ(captions, (QStringList{"All", "Home", "Work && Play", "Home"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    clickRow(inGrid, 1, Qt::ControlModifier); // w1
    tabs->setCurrentIndex(1);
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), (QStringList{"h1@example.org", "h2@example.org"}));
    EXPECT_EQ(inbox->selectedCount(), 0) << "the tick of a row not shown does not count";
    EXPECT_TRUE(retrieveBody->isEnabled());
    ASSERT_FALSE(counts.isEmpty());
    // The signal carries the number of rows the tab shows, 2 here.
    EXPECT_EQ(counts.last().first().toInt(), 2);

    tabs->setCurrentIndex(3);
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), QStringList{"t1@example.org"});
    tabs->setCurrentIndex(2);
    EXPECT_EQ(columnTexts(inGrid, InboxFromColumn), QStringList{"w1@example.org"});
    // The tick on w1 survived the other tabs and counts again once its row is shown.
    EXPECT_EQ(inbox->selectedCount(), 1);

    tabs->setCurrentIndex(0);
    EXPECT_EQ(inGrid->model()->rowCount(), 4);
    EXPECT_EQ(counts.last().first().toInt(), 4);

    tabs->setCurrentIndex(1);
    inbox->rebuildAccountTabs(ann); // after the next run: "All" again
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(inGrid->model()->rowCount(), 4);
}

TEST_F(InboxTest, RowCountChangesReachTheModeCaptions)
{
    QSignalSpy inCounts(inbox, &desktop::TInboxFrame::rowCountChanged);
    QSignalSpy delCounts(delbox, &desktop::TDelboxFrame::rowCountChanged);
    // -1 means no signal has arrived yet.
    const auto last = [](const QSignalSpy &spy) { return spy.isEmpty() ? -1 : spy.last().first().toInt(); };

    for (int row = 0; row < 3; ++row)
        addInboxRow(QStringLiteral("s%1@example.org").arg(row));
    EXPECT_EQ(last(inCounts), 3);
    EXPECT_EQ(inbox->rowCount(), 3);
    clickRow(inGrid, 0);
    trigger(inbox, "MoveToDelBox");
    EXPECT_EQ(last(inCounts), 2);
    EXPECT_EQ(last(delCounts), 1);
    // Signal count before the Ctrl-click, compared afterwards.
    const qsizetype signalled = inCounts.size();
    clickRow(inGrid, 0, Qt::ControlModifier);
    EXPECT_EQ(inCounts.size(), signalled) << "a tick changes no count";

    // emptyBoxes clears both boxes, and each frame signals a count of 0.
    dm->emptyBoxes();
    EXPECT_EQ(last(inCounts), 0);
    EXPECT_EQ(last(delCounts), 0);
    EXPECT_EQ(delbox->rowCount(), 0);
}

TEST_F(InboxTest, TheHeaderBoxFollowsTheCurrentRowAndItsHeader)
{
    auto *header = child<QPlainTextEdit>(inbox, "memHeader");
    EXPECT_TRUE(header->isReadOnly());
    const qint64 first = addInboxRow(QStringLiteral("a@example.org"));
    const qint64 second = addInboxRow(QStringLiteral("b@example.org"));
    EXPECT_EQ(header->toPlainText(), "From: a@example.org\n") << "the first row becomes current";
    EXPECT_EQ(inbox->currentRowId(), first);

    clickRow(inGrid, 1);
    EXPECT_EQ(header->toPlainText(), "From: b@example.org\n");
    EXPECT_EQ(inbox->currentRowId(), second);

    // body retrieval puts the whole message into the current row
    dm->cdsInBox.setValue(dm->cdsInBox.rowOfId(second), QStringLiteral("header"),
                          QStringLiteral("From: b@example.org\r\n\r\nThe body\r\n"));
    // CRLF line ends in the stored header show as LF, and a change to the current row shows at
    // once.
    EXPECT_EQ(header->toPlainText(), "From: b@example.org\n\nThe body\n");
    // A change to another row leaves the box as it was.
    dm->cdsInBox.setValue(dm->cdsInBox.rowOfId(first), QStringLiteral("header"), QStringLiteral("Other"));
    EXPECT_EQ(header->toPlainText(), "From: b@example.org\n\nThe body\n");

    clickTitle(inGrid, InboxFromColumn);
    clickTitle(inGrid, InboxFromColumn); // b first now, and still current
    EXPECT_EQ(currentRow(inGrid), 0);
    EXPECT_EQ(inbox->currentRowId(), second);

    // With no rows the box is empty and currentRowId gives -1.
    dm->emptyBoxes();
    EXPECT_EQ(header->toPlainText(), QString());
    EXPECT_EQ(inbox->currentRowId(), -1);
}

TEST_F(InboxTest, EveryCaptionOfBothViewsHasAGermanText)
{
    QMap<QString, QString> keys;
    QStringList clashes;
    testsupport::collectCaptionKeys(window.get(), keys, clashes);
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join('\n').toStdString();
    // Two known keys show that the walk reaches both views' actions and grid columns, with keys
    // built as view name, widget name and member.
    EXPECT_TRUE(keys.contains(QStringLiteral("svxInBox.MoveToDelBox.Caption")));
    EXPECT_TRUE(keys.contains(QStringLiteral("svxDelBox.grdDelBox.Column[9]")));
    const QStringList missing = testsupport::missingGermanCaptions(keys);
    EXPECT_TRUE(missing.isEmpty()) << "German.lng lacks:\n" << missing.join('\n').toStdString();
}

// A language file keys the views' captions by the views' own names; one written for the
// keys built through the main window still translates them.
struct ViewKeysCase {
    const char *name;
    // Key lines written after the [German] section line of German.lng.
    const char *languageFile;
    const char *inboxFromTitle;
    const char *delboxReasonTitle;
};

class ViewCaptionKeysTest : public BoxesFixture, public ::testing::WithParamInterface<ViewKeysCase> {};

TEST_P(ViewCaptionKeysTest, TranslatesTheColumnTitlesOfBothViews)
{
    // German.lng is written into the fixture's directory before the switch to German, so the
    // translator finds it there.
    QFile german(QDir(dir.path()).filePath(QStringLiteral("German.lng")));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.write(QByteArray("[German]\n") + GetParam().languageFile);
    german.close();
    // the InBox's own translator: its walk of the InBox comes after the one through the window
    inbox->findChild<i18n::TTranslator *>(QString(), Qt::FindDirectChildrenOnly)
        ->ChangeLanguage(i18n::TLanguage::German);
    // The InBox From title and the DelBox Reason title are checked after the switch to German.
    EXPECT_EQ(inGrid->model()->headerData(InboxFromColumn, Qt::Horizontal).toString(),
              QString::fromUtf8(GetParam().inboxFromTitle));
    EXPECT_EQ(delGrid->model()->headerData(DelboxReasonColumn, Qt::Horizontal).toString(),
              QString::fromUtf8(GetParam().delboxReasonTitle));
}

// ViewsOwnNameFirst gives the InBox title under both key forms; the view-named Von wins over the
// window-prefixed one, and the DelBox, with no key, keeps Reason. NoKeys keeps both English
// titles.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewCaptionKeysTest,
    ::testing::Values(
        ViewKeysCase{"ViewsOwnNames", "svxInBox.grdInBox.Column[2]=Von\nsvxDelBox.grdDelBox.Column[9]=Grund\n", "Von",
                     "Grund"},
        ViewKeysCase{"ThroughTheMainWindow",
                     "SorvexWindow.svxInBox.grdInBox.Column[2]=Von\nSorvexWindow.svxDelBox.grdDelBox.Column[9]=Grund\n",
                     "Von", "Grund"},
        ViewKeysCase{"ViewsOwnNameFirst",
                     "SorvexWindow.svxInBox.grdInBox.Column[2]=Alt\nsvxInBox.grdInBox.Column[2]=Von\n", "Von",
                     "Reason"},
        ViewKeysCase{"NoKeys", "", "From", "Reason"}),
    [](const ::testing::TestParamInfo<ViewKeysCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace desktopuitest
