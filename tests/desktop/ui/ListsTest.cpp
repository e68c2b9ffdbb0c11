/*
 * Drives the friends and black list views in the window ListsFixture builds, using keys, mouse
 * clicks, menu actions, queued file names and the fixture's clipboard. Each test checks three
 * things: the grid, the list's file as a fresh data module reads it, and the messages the dialogs
 * recorded. ListViewTest runs each test once per view through ListCases. The blank-name,
 * import-stop and other-program suites pair ListCases with their own case tables through Combine,
 * and name each instance by joining the two case names. Fixture state such as the idle flag, a
 * queued file name or the clipboard text is set before the action that reads it.
 */
#include "ListsFixture.h"

#include "filter/FilterTables.h"
#include "desktop/ui/GridRows.h"
#include "support/CaptionKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

namespace desktopuitest {

namespace {

using desktop::NameListFrame;
using desktop::NameListGrid;
using desktop::TDM;
using desktop::importLines;

// The two views: the same behaviour over their own list, file and message key.
struct ListCase {
    // The instance name for ListViewTest, and the first half of the name in the combined suites.
    const char *name;
    // True picks cdsBlackList, the black list frame and the BlackList actions; false picks the
    // friends ones.
    bool blackList;
    const char *messageKey;
};

const ListCase ListCases[] = {
    {"Friends", false, "FriendsFrame.EmptyQuestion"},
    {"BlackList", true, "BlackListFrame.EmptyQuestion"},
};

// Each helper chooses by GetParam().blackList, so a test body can speak of just "the" list, grid
// and actions.
class ListViewTest : public ListsFixture, public ::testing::WithParamInterface<ListCase> {
protected:
    NameListFrame *frame() const
    {
        // Both branches are cast because the two frame types differ, and the conditional needs one
        // pointer type.
        return GetParam().blackList ? static_cast<NameListFrame *>(blackList) : static_cast<NameListFrame *>(friends);
    }
    NameListGrid *grid() const { return frame()->grid(); }
    // The data module's own table; addNames posts to it, while stored() reads the file through a
    // reopened module.
    table::Table &list() const { return GetParam().blackList ? dm->cdsBlackList : dm->cdsFriends; }
    QAction *addAction() const { return GetParam().blackList ? addBlackList : addFriends; }
    QAction *removeAction() const { return GetParam().blackList ? blackListRemove : friendsRemove; }
    // Reads through a freshly opened data module, so it shows what reached the file, not what dm
    // holds in memory.
    QStringList stored() const { return storedNames(GetParam().blackList); }
    // The path dm's FilterTables keeps for this table, used to compare the file's bytes before and
    // after an action.
    QString listFile() const { return dm->filterTables().pathOf(list()); }
    // The frame's menu actions, found under the frame by object name (SelectAll, Copy, Past,
    // Export, Import).
    QAction *menuAction(const char *name) const { return child<QAction>(frame(), name); }
};

TEST_P(ListViewTest, ANameTypedInPlaceIsStoredInTheListFile)
{
    addNames(list(), {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")});
    openViews();
    EXPECT_EQ(shownNames(grid()), (QStringList{"ann@example.org", "bob@example.org"}));

    // Blanks on both sides and a non-ASCII letter are typed, so the checks below show that the
    // name is trimmed and kept as typed.
    typeInto(grid(), 1, QStringLiteral("  bert@exämple.org "));
    EXPECT_EQ(shownNames(grid()), (QStringList{"ann@example.org", "bert@exämple.org"}));
    EXPECT_EQ(stored(), (QStringList{"ann@example.org", "bert@exämple.org"})) << "trimmed, in the file";
    // -1 means no row is left in editing once the name is posted.
    EXPECT_EQ(grid()->listModel()->editingRow(), -1);

    // "Add": an empty row to type into, stored once typed
    addAction()->trigger();
    // Add appends after the two stored rows, so the new row has index 2.
    ASSERT_EQ(grid()->model()->rowCount(), 3);
    ASSERT_NE(editorOf(grid(), 2), nullptr) << "the new row is in editing";
    // The "*" in the vertical header marks a row not yet stored.
    EXPECT_EQ(grid()->model()->headerData(2, Qt::Vertical).toString(), "*");
    // keyClicks is enough here because the name is ASCII.
    QTest::keyClicks(editorOf(grid(), 2), QStringLiteral("carl@example.org"));
    press(editorOf(grid(), 2), Qt::Key_Return);
    EXPECT_EQ(stored(), (QStringList{"ann@example.org", "bert@exämple.org", "carl@example.org"}));
    EXPECT_EQ(shownNames(grid()), stored());
    EXPECT_TRUE(dialogs.shownMessages().isEmpty());

    // a new row left as it was added goes away without a word; Escape forgets what was typed
    addAction()->trigger();
    // Return on the untouched new row 3 drops it; the test then types over row 0 and presses
    // Escape, which must leave ann in place.
    press(editorOf(grid(), 3), Qt::Key_Return);
    typeInto(grid(), 0, QStringLiteral("zed@example.org"), Qt::Key_Escape);
    // Grid and file agree, so neither the empty row nor "zed" survived.
    EXPECT_EQ(shownNames(grid()), stored());
    EXPECT_EQ(stored(), (QStringList{"ann@example.org", "bert@exämple.org", "carl@example.org"}));
    EXPECT_TRUE(dialogs.shownMessages().isEmpty());
}

// A blank name: the message with the data module's key, nothing written, the row in editing.
struct BlankCase {
    const char *name;
    // Copies German.lng and a language.ini naming German into the data folder, before openViews
    // makes the translator that reads them.
    bool german;
    bool newRow; // typed into a row "Add" made, or into a stored row
    // Always blank: empty, spaces, or spaces with a tab.
    const char *typed;
    const char *message;
};

// Each BlankCase runs against both lists, which makes eight instances.
class BlankNameTest : public ListsFixture, public ::testing::WithParamInterface<std::tuple<ListCase, BlankCase>> {};

TEST_P(BlankNameTest, IsRefusedWithTheMessageAndNothingIsWritten)
{
    const auto &[l, c] = GetParam();
    if (c.german) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), dir.filePath("German.lng")));
        writeFile(dir.filePath(QStringLiteral("language.ini")), "[Config]\nLanguage=German\n");
    }
    table::Table &names = l.blackList ? dm->cdsBlackList : dm->cdsFriends;
    addNames(names, {QStringLiteral("ann@example.org")});
    const QString file = dm->filterTables().pathOf(names);
    // A byte-for-byte snapshot, so even rewriting the same names would fail the check below.
    const QByteArray before = readFile(file);
    openViews();
    // Casting one branch is enough; friends then converts to the same base pointer.
    NameListFrame *view = l.blackList ? static_cast<NameListFrame *>(blackList) : friends;
    NameListGrid *grid = view->grid();

    int row = 0;
    if (c.newRow) {
        (l.blackList ? addBlackList : addFriends)->trigger();
        // The row Add makes follows the single stored row, ann.
        row = 1;
        QTest::keyClicks(editorOf(grid, row), QString::fromUtf8(c.typed));
        press(editorOf(grid, row), Qt::Key_Return);
    } else {
        typeInto(grid, row, QString::fromUtf8(c.typed));
    }
    // Polls for up to 5000 ms, so a message shown later from the event loop still counts.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownMessages().size(), 1, 5000);
    const ui::ShownDialog shown = dialogs.shownMessages().first();
    EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
    EXPECT_EQ(shown.caption, QString()) << "no caption";
    EXPECT_EQ(shown.icon, ui::MessageIcon::Question);
    // The file's bytes are unchanged.
    EXPECT_EQ(readFile(file), before) << "nothing written";
    // dm's table still holds only ann, so nothing was posted in memory either.
    EXPECT_EQ(namesOf(names), QStringList{"ann@example.org"});

    // Once the message is gone, the editor must be open on the same row again; this is polled as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(editorOf(grid, row) != nullptr, 5000);
    EXPECT_EQ(grid->listModel()->editingRow(), row) << "the row stays in editing";
    // The blank text stays as typed, neither trimmed nor cleared.
    EXPECT_EQ(editorOf(grid, row)->text(), QString::fromUtf8(c.typed)) << "with what was typed";

    // typing a name then stores it
    QLineEdit *editor = editorOf(grid, row);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("dora@example.org"));
    press(editor, Qt::Key_Return);
    // A new row adds dora after ann; a stored row has ann replaced by dora.
    const QStringList expected = c.newRow ? QStringList{"ann@example.org", "dora@example.org"}
                                          : QStringList{"dora@example.org"};
    EXPECT_EQ(storedNames(l.blackList), expected);
    EXPECT_EQ(shownNames(grid), expected);
    // Still one message: the valid name raised none.
    EXPECT_EQ(dialogs.shownMessages().size(), 1);
}

// Each case expects the English text except German, whose text comes from German.lng.
const BlankCase BlankCases[] = {
    {"StoredRowEmptied", false, false, "", "Please enter value!"},
    {"StoredRowBlanks", false, false, "  \t ", "Please enter value!"},
    {"NewRowBlanks", false, true, "   ", "Please enter value!"},
    {"German", true, false, " ", "Bitte einen Wert eingeben!"},
};

// Gives names such as "FriendsStoredRowEmptied".
INSTANTIATE_TEST_SUITE_P(Cases, BlankNameTest, ::testing::Combine(::testing::ValuesIn(ListCases), ::testing::ValuesIn(BlankCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST_P(ListViewTest, ExportedNamesImportIntoAnEmptyListTheSameByFileAndByClipboard)
{
    // Names with non-ASCII letters and one without an at sign check that both survive the round
    // trip unchanged.
    const QStringList names{"ann@example.org", "jürgen@exämple.de", "日本@example.jp", "spam.example.net"};
    addNames(list(), names);
    openViews();
    // The expected bytes: the UTF-8 of each name, each followed by CR LF, the last one too.
    const QByteArray lines = "ann@example.org\r\njürgen@exämple.de\r\n日本@example.jp\r\nspam.example.net\r\n";

    // Copy and Export take only marked rows, as CopyAndExportTakeTheMarkedRowsInTableOrder shows,
    // so every row is marked first.
    menuAction("SelectAll")->trigger();
    const QString path = dir.filePath(QStringLiteral("names.txt"));
    // The queued name answers the next file dialog in place of a user.
    dialogs.queueFileName(path);
    menuAction("Export")->trigger();
    EXPECT_EQ(readFile(path), lines) << "UTF-8, each line followed by CR LF";
    menuAction("Copy")->trigger();
    EXPECT_EQ(clipboard.content, QString::fromUtf8(lines));

    // Removes row 0 until the table is empty; id(0) is read again each pass because every removal
    // shifts the rows up.
    const auto emptyList = [&] {
        while (!list().isEmpty())
            dm->removeName(list(), list().id(0));
        ASSERT_TRUE(stored().isEmpty());
    };
    emptyList();
    dialogs.queueFileName(path);
    menuAction("Import")->trigger();
    EXPECT_EQ(stored(), names);
    EXPECT_EQ(shownNames(grid()), names);

    emptyList();
    // "Past" is the action's name as the frame sets it.
    menuAction("Past")->trigger();
    EXPECT_EQ(stored(), names);
    EXPECT_EQ(shownNames(grid()), names);
    EXPECT_TRUE(dialogs.shownMessages().isEmpty());

    // a cancelled file dialog changes nothing
    const QByteArray file = readFile(listFile());
    menuAction("Import")->trigger();
    menuAction("Export")->trigger();
    EXPECT_EQ(readFile(listFile()), file);
    // The two dialogs with queued names and the two that got none; the paste showed no dialog.
    EXPECT_EQ(dialogs.shown().size(), 4) << "only the four file dialogs";
}

TEST_P(ListViewTest, AnImportedLineGivesItsFirstPartWithoutBlanks)
{
    openViews();
    // A first line with blanks in front and extra comma fields, and a second line ending in a
    // comma; only the trimmed text before the first comma should be kept.
    clipboard.content = QStringLiteral("   ann@example.org , Ann Smith, friend\nbob@example.org,\n");
    menuAction("Past")->trigger();
    EXPECT_EQ(stored(), (QStringList{"ann@example.org", "bob@example.org"}));
}

// An import stops at a blank line: the lines before it are stored, the message shows, the
// blank line's row stays in editing and the lines after it are not read into the list.
struct StopCase {
    const char *name;
    bool fromFile;
    // Raw bytes, so the file gets exactly these line ends (CR LF or LF).
    QByteArray text;
};

class ImportStopTest : public ListsFixture, public ::testing::WithParamInterface<std::tuple<ListCase, StopCase>> {};

TEST_P(ImportStopTest, StoresTheLinesBeforeABlankOneAndLeavesItsRowInEditing)
{
    const auto &[l, c] = GetParam();
    table::Table &names = l.blackList ? dm->cdsBlackList : dm->cdsFriends;
    // The old row comes first, so the two imported names land at rows 1 and 2 and the refused line
    // at row 3.
    addNames(names, {QStringLiteral("old@example.org")});
    openViews();
    NameListFrame *view = l.blackList ? static_cast<NameListFrame *>(blackList) : friends;
    if (c.fromFile) {
        const QString path = dir.filePath(QStringLiteral("import.txt"));
        writeFile(path, c.text);
        dialogs.queueFileName(path);
        child<QAction>(view, "Import")->trigger();
    } else {
        clipboard.content = QString::fromUtf8(c.text);
        child<QAction>(view, "Past")->trigger();
    }
    const QStringList expected{"old@example.org", "first@example.org", "second@example.org"};
    EXPECT_EQ(storedNames(l.blackList), expected);
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_EQ(dialogs.shownMessages().first().text, "Please enter value!");
    EXPECT_EQ(view->grid()->listModel()->editingRow(), 3);
    EXPECT_NE(editorOf(view->grid(), 3), nullptr) << "the refused row is in editing";
    // The refused line shows as an empty fourth row.
    EXPECT_EQ(shownNames(view->grid()), expected + QStringList{QString()});

    // Escape gives the row up; the later lines were never read in
    press(editorOf(view->grid(), 3), Qt::Key_Escape);
    EXPECT_EQ(shownNames(view->grid()), expected);
    EXPECT_EQ(storedNames(l.blackList), expected);
}

const StopCase StopCases[] = {
    {"EmptyThirdLineOfAFile", true, "first@example.org\r\nsecond@example.org\r\n\r\nfourth@example.org\r\n"},
    {"BlanksOnTheThirdLine", true, "first@example.org\nsecond@example.org\n   \nfourth@example.org\n"},
    {"ThirdLineBeginsWithAComma", false, "first@example.org\r\nsecond@example.org\r\n, third\r\nfourth@example.org"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImportStopTest, ::testing::Combine(::testing::ValuesIn(ListCases), ::testing::ValuesIn(StopCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST_P(ListViewTest, CopyAndExportTakeTheMarkedRowsInTableOrder)
{
    addNames(list(), {"n0@example.org", "n1@example.org", "n2@example.org", "n3@example.org", "n4@example.org"});
    openViews();
    NameListGrid *g = grid();
    // Ctrl+click on a row's centre toggles that row's mark and makes it the current row.
    const auto ctrlClick = [g](int row) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          g->visualRect(g->model()->index(row, 0)).center());
    };
    // Marked in the order 4, 0, 2; the copy below must still list them as 0, 2, 4.
    for (const int row : {4, 0, 2})
        ctrlClick(row);
    menuAction("Copy")->trigger();
    EXPECT_EQ(clipboard.content, "n0@example.org\r\nn2@example.org\r\nn4@example.org\r\n");

    ctrlClick(4); // unmarked, and still the current row
    // Row 4 is current but no longer marked.
    EXPECT_EQ(g->currentIndex().row(), 4);
    menuAction("Copy")->trigger();
    EXPECT_EQ(clipboard.content, "n0@example.org\r\nn2@example.org\r\n") << "the current row unmarked is left out";

    // the marks stay on their rows when the file is read again
    addNames(list(), {"n5@example.org"});
    // n5 came in unmarked at row 5, so the copy stays the same two names.
    menuAction("Copy")->trigger();
    EXPECT_EQ(clipboard.content, "n0@example.org\r\nn2@example.org\r\n");

    g->clearSelection();
    // Preset so that the copy overwriting it with an empty text can be seen.
    clipboard.content = QStringLiteral("before");
    menuAction("Copy")->trigger();
    EXPECT_EQ(clipboard.content, QString()) << "none marked: an empty text";
    const QString path = dir.filePath(QStringLiteral("none.txt"));
    // The file already has content, so the empty result shows that Export truncates it.
    writeFile(path, "old content\r\n");
    dialogs.queueFileName(path);
    menuAction("Export")->trigger();
    EXPECT_EQ(readFile(path), QByteArray()) << "none marked: an empty file";

    // the grid's own keys
    g->setFocus();
    QTest::keyClick(g, 'a', Qt::ControlModifier);
    QTest::keyClick(g, 'c', Qt::ControlModifier);
    // Ctrl+A marks all six rows (n0 to n5) and Ctrl+C copies them; the test counts the lines with
    // importLines.
    EXPECT_EQ(importLines(clipboard.content).size(), 6) << clipboard.content.toStdString();
}

TEST_P(ListViewTest, TheContextMenuHasItsOrder)
{
    openViews();
    // The first QMenu found under the frame is taken as its context menu.
    auto *menu = frame()->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (const QAction *action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // The remove entry shows the action's object name, since the fixture gives each action the
    // same text and object name.
    const QStringList common{"Copy", "Past", "-", "Select All", "-", removeAction()->objectName(), "-"};
    // Only the last two entries differ: Friends ends with Import, Export, and BlackList with
    // Export, Import.
    EXPECT_EQ(items, common + (GetParam().blackList ? QStringList{"Export", "Import"} : QStringList{"Import", "Export"}));
}

TEST_P(ListViewTest, RemoveDeletesTheCurrentRowOnlyWhileTheListHasRowsAndNoRunGoes)
{
    openViews();
    // The list is empty, so Remove is off.
    EXPECT_FALSE(removeAction()->isEnabled()) << "no rows";
    addNames(list(), {"ann@example.org", "bob@example.org", "cid@example.org"});
    // Rows added after the view opened turn Remove on without reopening.
    EXPECT_TRUE(removeAction()->isEnabled());

    // The isIdle lambda the frames hold now returns false.
    idle = false; // a receive run begins: the data module's EnableActions
    frame()->setViewActionsEnabled(false);
    EXPECT_FALSE(removeAction()->isEnabled());
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(stored().size(), 3) << "Del does nothing while Remove is off";
    idle = true;
    frame()->setViewActionsEnabled(true);
    EXPECT_TRUE(removeAction()->isEnabled());

    // Row 1 (bob) is still current, so bob is deleted.
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(stored(), (QStringList{"ann@example.org", "cid@example.org"}));
    QToolButton *button = nullptr;
    // The tool button whose default action is Remove; if there are several, the last one wins.
    for (QToolButton *candidate : frame()->findChildren<QToolButton *>()) {
        if (candidate->defaultAction() == removeAction())
            button = candidate;
    }
    ASSERT_NE(button, nullptr);
    // With bob gone, row 1 is now cid.
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(stored(), QStringList{"ann@example.org"});

    // on a new row being typed into, Remove gives that row up and deletes nothing
    addAction()->trigger();
    // The new row is row 1, after ann.
    QTest::keyClicks(editorOf(grid(), 1), QStringLiteral("new@example.org"));
    // The click drops the unstored row, so neither the grid nor the file gains a name.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(shownNames(grid()), QStringList{"ann@example.org"});
    EXPECT_EQ(stored(), QStringList{"ann@example.org"});

    grid()->setCurrentIndex(grid()->model()->index(0, 0));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(removeAction()->isEnabled()) << "no rows left";
}

// The other programs change the same file while the view is open: the proxy's filter front
// end or sorvex-filter (their own FilterTables), or a second run of this program.
struct OtherProgramCase {
    const char *name;
    // True writes through a second data module; false writes through a FilterTables opened as the
    // proxy.
    bool secondDataModule;
};

class ListOtherProgramTest : public ListsFixture,
                             public ::testing::WithParamInterface<std::tuple<ListCase, OtherProgramCase>> {};

TEST_P(ListOtherProgramTest, AnEditKeepsWhatTheOtherProgramWroteMeanwhile)
{
    const auto &[l, c] = GetParam();
    table::Table &names = l.blackList ? dm->cdsBlackList : dm->cdsFriends;
    addNames(names, {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")});
    openViews();
    NameListFrame *view = l.blackList ? static_cast<NameListFrame *>(blackList) : friends;

    if (c.secondDataModule) {
        const auto other = reopened();
        table::Table &otherList = l.blackList ? other->cdsBlackList : other->cdsFriends;
        ASSERT_FALSE(other->postName(otherList, TDM::NewRow, QStringLiteral("other@example.org")).has_value());
        // Row 1 is bob; the other program appends "other" and removes bob.
        other->removeName(otherList, otherList.id(1)); // bob
    } else {
        filter::FilterTables proxy(dir.path(), filter::Program::Proxy, filter::WriteMode::AtExit);
        proxy.open();
        table::Table &otherList = l.blackList ? proxy.blackList : proxy.friends;
        // The edit reaches the shared file, as the reads below show.
        proxy.edit(otherList, [](table::Table &t) {
            t.append({{QStringLiteral("name"), QStringLiteral("other@example.org")}});
            t.removeRow(1); // bob
        });
    }
    // The view has not read the file again yet.
    EXPECT_EQ(shownNames(view->grid()), (QStringList{"ann@example.org", "bob@example.org"})) << "not read yet";

    // an edit of the row the other program removed meanwhile stores nothing, and the view
    // shows the file as it is now
    typeInto(view->grid(), 1, QStringLiteral("late@example.org"));
    EXPECT_EQ(storedNames(l.blackList), (QStringList{"ann@example.org", "other@example.org"}));
    EXPECT_EQ(shownNames(view->grid()), (QStringList{"ann@example.org", "other@example.org"}));

    // ann is still in the file, so this edit is stored on top of the other program's change.
    typeInto(view->grid(), 0, QStringLiteral("anna@example.org"));
    const QStringList both{"anna@example.org", "other@example.org"};
    EXPECT_EQ(storedNames(l.blackList), both);
    EXPECT_EQ(shownNames(view->grid()), both);
    EXPECT_TRUE(dialogs.shownMessages().isEmpty());
}

const OtherProgramCase OtherProgramCases[] = {
    {"ProxyFilterTables", false},
    {"SecondDataModule", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListOtherProgramTest,
                         ::testing::Combine(::testing::ValuesIn(ListCases), ::testing::ValuesIn(OtherProgramCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST_P(ListViewTest, AFileThatCannotBeWrittenOrReadEndsWithTheErrorMessage)
{
    addNames(list(), {QStringLiteral("ann@example.org")});
    openViews();
    menuAction("SelectAll")->trigger();
    // The folder does not exist, so the export cannot create the file.
    const QString missingFolder = dir.filePath(QStringLiteral("no such folder/names.txt"));
    dialogs.queueFileName(missingFolder);
    menuAction("Export")->trigger();
    // A folder path, so the import cannot read it.
    dialogs.queueFileName(dir.path()); // a folder, not a file
    menuAction("Import")->trigger();

    const QList<ui::ShownDialog> messages = dialogs.shownMessages();
    ASSERT_EQ(messages.size(), 2);
    for (const ui::ShownDialog &message : messages) {
        EXPECT_EQ(message.caption, "Error");
        EXPECT_EQ(message.icon, ui::MessageIcon::Error);
    }
    // Each message starts with the path in native separators, export first, then import.
    EXPECT_TRUE(messages[0].text.startsWith(QDir::toNativeSeparators(missingFolder))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[1].text.startsWith(QDir::toNativeSeparators(dir.path()))) << messages[1].text.toStdString();
    // The failed export created neither the folder nor the file.
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(stored(), QStringList{"ann@example.org"});
}

TEST_P(ListViewTest, ShownAgainTheViewShowsWhatAnotherProgramChanged)
{
    addNames(list(), {QStringLiteral("ann@example.org")});
    openViews();
    filter::FilterTables proxy(dir.path(), filter::Program::Proxy, filter::WriteMode::AtExit);
    proxy.open();
    // Changed after the view opened, so only a fresh read can show "other".
    proxy.edit(GetParam().blackList ? proxy.blackList : proxy.friends,
               [](table::Table &t) { t.append({{QStringLiteral("name"), QStringLiteral("other@example.org")}}); });
    frame()->hide(); // another mode chosen, then this one again
    frame()->show();
    EXPECT_EQ(shownNames(grid()), (QStringList{"ann@example.org", "other@example.org"}));
}

// The instances are named "Friends" and "BlackList".
INSTANTIATE_TEST_SUITE_P(Lists, ListViewTest, ::testing::ValuesIn(ListCases),
                         [](const auto &info) { return std::string(info.param.name); });

using ListsTest = ListsFixture;

TEST_F(ListsTest, EveryCaptionOfBothViewsHasAGermanText)
{
    openViews();
    QMap<QString, QString> keys;
    QStringList clashes;
    // Collects the caption keys of the whole window, both views together, and records any key that
    // two widgets share as a clash.
    testsupport::collectCaptionKeys(window.get(), keys, clashes);
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join('\n').toStdString();
    // Spot checks on two keys, one per view, show that the collection reached both frames.
    EXPECT_TRUE(keys.contains(QStringLiteral("FriendsFrame.Past.Caption")));
    EXPECT_TRUE(keys.contains(QStringLiteral("BlackListFrame.grdBlackList.Column[0]")));
    // The keys that German.lng has no text for.
    const QStringList missing = testsupport::missingGermanCaptions(keys);
    EXPECT_TRUE(missing.isEmpty()) << "German.lng lacks:\n" << missing.join('\n').toStdString();
}

} // namespace

} // namespace desktopuitest
