#pragma once

#include "DesktopUiFixture.h"

#include "desktop/ui/BlackListFrame.h"
#include "desktop/ui/FriendsFrame.h"
#include "desktop/ui/NameListGrid.h"
#include "i18n/Translator.h"
#include "platform/ui/Clipboard.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace desktopuitest {

// Both list views side by side in a window standing in for the main window, with the data
// module's actions they show made here, an idle flag the test sets and a clipboard of the
// test's own.
class ListsFixture : public DesktopUiFixture {
protected:
    void SetUp() override
    {
        DesktopUiFixture::SetUp();
        for (auto [action, name] : {std::pair{&addFriends, "AddFriends"}, {&friendsRemove, "FriendsRemove"},
                                    {&addBlackList, "AddBlackList"}, {&blackListRemove, "BlackListRemove"}}) {
            *action = new QAction(QString::fromLatin1(name), &actionOwner);
            (*action)->setObjectName(QLatin1String(name));
        }
    }

    void TearDown() override
    {
        window.reset();
        DesktopUiFixture::TearDown();
    }

    // The window with both views, in the language "language.ini" of the data folder names.
    void openViews()
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("SorvexWindow"));
        new i18n::TTranslator(dir.path(), window.get());
        const auto isIdle = [this] { return idle; };
        friends = new desktop::TFriendsFrame(*dm, {addFriends, friendsRemove, isIdle}, window.get());
        blackList = new desktop::TBlackListFrame(*dm, {addBlackList, blackListRemove, isIdle}, window.get());
        auto *layout = new QHBoxLayout(window.get());
        layout->addWidget(friends);
        layout->addWidget(blackList);
        window->resize(900, 400);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())); // the grids' keys need the focus
    }

    static desktop::NameListGrid *gridOf(desktop::NameListFrame *frame) { return frame->grid(); }

    // What a grid shows, row by row.
    static QStringList shownNames(const desktop::NameListGrid *grid)
    {
        QStringList names;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            names.append(grid->model()->index(row, 0).data().toString());
        return names;
    }
    static QStringList namesOf(const table::Table &list)
    {
        QStringList names;
        for (int row = 0; row < list.rowCount(); ++row)
            names.append(list.text(row, QStringLiteral("name")));
        return names;
    }
    // The names as the next start of the program reads them from the list's file.
    QStringList storedNames(bool blackListFile) const
    {
        const auto again = reopened();
        return namesOf(blackListFile ? again->cdsBlackList : again->cdsFriends);
    }
    void addNames(table::Table &list, const QStringList &names)
    {
        for (const QString &name : names)
            ASSERT_FALSE(dm->postName(list, desktop::TDM::NewRow, name).has_value());
    }

    // The editor open on a grid row; nullptr for none.
    static QLineEdit *editorOf(const desktop::NameListGrid *grid, int row)
    {
        return qobject_cast<QLineEdit *>(grid->indexWidget(grid->model()->index(row, 0)));
    }
    // Opens the row's editor, replaces its text with `text` and presses a key (Return posts,
    // Escape forgets what was typed).
    static void typeInto(desktop::NameListGrid *grid, int row, const QString &text, Qt::Key key = Qt::Key_Return)
    {
        const QModelIndex index = grid->model()->index(row, 0);
        grid->setCurrentIndex(index);
        grid->edit(index);
        QLineEdit *editor = editorOf(grid, row);
        ASSERT_NE(editor, nullptr) << "no editor on row " << row;
        editor->selectAll();
        editor->insert(text); // as typed; QTest types no letters beyond ASCII
        press(editor, key);
    }
    // A key in an editor, and what the view does next: Return ends the editor next, which
    // posts the name after that.
    static void press(QLineEdit *editor, Qt::Key key)
    {
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key);
        ASSERT_TRUE(handlePostedEvents());
        ASSERT_TRUE(handlePostedEvents());
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QObject actionOwner;
    QAction *addFriends = nullptr;
    QAction *friendsRemove = nullptr;
    QAction *addBlackList = nullptr;
    QAction *blackListRemove = nullptr;
    bool idle = true;
    ui::MemoryClipboard clipboard;
    ui::ClipboardOverride clipboardOverride{clipboard};
    std::unique_ptr<QWidget> window;
    desktop::TFriendsFrame *friends = nullptr;
    desktop::TBlackListFrame *blackList = nullptr;
};

} // namespace desktopuitest
