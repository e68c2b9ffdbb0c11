/*
 * Puts the real inbox and DelBox frames side by side in one shown window over the data module from
 * DesktopUiFixture, and gives tests mouse and lookup helpers for their grids. SetUp creates the
 * window first and hands each frame its actions and a callback that reads the idle field. It then
 * waits until the window is exposed before looking up the grids, because clicks depend on laid-out
 * geometry. TearDown destroys the window, and the frames with it, before the base class closes any
 * remaining windows.
 */
#pragma once

#include "DesktopUiFixture.h"

#include "desktop/ui/BoxGrid.h"
#include "desktop/ui/DelboxFrame.h"
#include "desktop/ui/InboxFrame.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTest>

#include <memory>

namespace desktopuitest {

// Columns of the two grids.
inline constexpr int TickColumn = 0;
// These column numbers match the DelBox titles checked in DelboxFrameTest: Action at 2, From at 3
// and Reason at 9.
inline constexpr int InboxFromColumn = 2;
inline constexpr int InboxSubjectColumn = 4;
inline constexpr int InboxSizeColumn = 5;
inline constexpr int DelboxActionColumn = 2;
inline constexpr int DelboxFromColumn = 3;
inline constexpr int DelboxReasonColumn = 9;

// Both views side by side in a window standing in for the main window, with the data
// module's actions they show made here, and an idle flag the test sets.
class BoxesFixture : public DesktopUiFixture {
protected:
    void SetUp() override
    {
        DesktopUiFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("SorvexWindow"));
        // The translator is parented to the window, so it is destroyed with the window in
        // TearDown.
        new i18n::TTranslator(dir.path(), window.get());
        // The actions belong to actionOwner, not to a frame, and each one's name serves as both
        // its text and its object name.
        for (auto [action, name] : {std::pair{&addToFilter, "AddToFilter"}, {&retrieveBody, "RetrieveBody"},
                                    {&complain, "Complain"}, {&delRetrieveBody, "DelRetrieveBody"},
                                    {&delComplain, "DelBoxComplain"}}) {
            *action = new QAction(QString::fromLatin1(name), &actionOwner);
            (*action)->setObjectName(QLatin1String(name));
        }
        // The lambda reads idle at each call, so a test can change idle and then call
        // updateActions.
        const auto isIdle = [this] { return idle; };
        // The braced lists hand the actions to each frame in the order its constructor takes them.
        inbox = new desktop::TInboxFrame(*dm, {addToFilter, retrieveBody, complain, isIdle}, window.get());
        delbox = new desktop::TDelboxFrame(*dm, {delRetrieveBody, delComplain, isIdle}, window.get());
        auto *layout = new QHBoxLayout(window.get());
        layout->addWidget(inbox);
        layout->addWidget(delbox);
        window->resize(1800, 500);
        window->show();
        // The mouse helpers below need on-screen geometry, so the test stops here if the window
        // never shows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The grids are found by object name inside their frames, which exist only after the
        // frames are built.
        inGrid = child<desktop::BoxGrid>(inbox, "grdInBox");
        delGrid = child<desktop::BoxGrid>(delbox, "grdDelBox");
    }

    void TearDown() override
    {
        // The frames go while dm is still alive, since dm is destroyed only with the fixture's
        // members.
        window.reset();
        DesktopUiFixture::TearDown();
    }

    // Appends a row as a receive run does; returns its id.
    static qint64 addRow(table::Table &box, const QVariantMap &values)
    {
        // append gives a row index, and id turns it into the id that moves and lookups use.
        return box.id(box.append(values));
    }
    // The subject and header are built from the sender, so each row differs by its from value;
    // messagenum is always 1.
    qint64 addInboxRow(const QString &from, int size = 100, qint64 account = 1)
    {
        return addRow(dm->cdsInBox, {{QStringLiteral("from"), from},
                                     {QStringLiteral("subject"), QStringLiteral("About ") + from},
                                     {QStringLiteral("size"), size},
                                     {QStringLiteral("header"), QStringLiteral("From: ") + from + QStringLiteral("\r\n")},
                                     {QStringLiteral("idaccount"), account},
                                     {QStringLiteral("messagenum"), 1}});
    }

    QAction *frameAction(QWidget *frame, const char *name) const { return child<QAction>(frame, name); }
    void trigger(QWidget *frame, const char *name) const
    {
        QAction *action = frameAction(frame, name);
        // An ASSERT inside a void helper leaves only this helper, and the message names the
        // disabled action.
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    // What a grid shows in one column, row by row.
    static QStringList columnTexts(const desktop::BoxGrid *grid, int column)
    {
        QStringList texts;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            texts.append(grid->shownText(grid->model()->index(row, column)));
        return texts;
    }
    // The rows whose check-box picture shows a tick.
    static QList<int> tickedRows(const desktop::BoxGrid *grid)
    {
        QList<int> rows;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            // This reads the drawn picture rather than the model's tick value.
            if (grid->cellPicture(grid->model()->index(row, TickColumn)) == desktop::Picture::Ticked)
                rows.append(row);
        }
        return rows;
    }
    static int currentRow(const desktop::BoxGrid *grid) { return grid->currentIndex().row(); }

    // The mouse on a grid row: a click with keys held, or a double click.
    static QPoint rowPoint(const desktop::BoxGrid *grid, int row, int column = 3)
    {
        // The default column 3 points into a text column of either grid, away from the tick box.
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    static void clickRow(desktop::BoxGrid *grid, int row, Qt::KeyboardModifiers keys = {})
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys, rowPoint(grid, row));
    }
    // As the window system sends it: a click, then the second press as a double click.
    static void doubleClickRow(desktop::BoxGrid *grid, int row)
    {
        // A plain click comes first so that the double click arrives as a real mouse would send
        // it.
        clickRow(grid, row);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rowPoint(grid, row));
    }
    static void clickTitle(desktop::BoxGrid *grid, int column)
    {
        QHeaderView *titles = grid->horizontalHeader();
        // The title's centre is computed in the header viewport's coordinates, where the click is
        // sent.
        const QPoint centre(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                            titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
    }

    QObject actionOwner;
    QAction *addToFilter = nullptr;
    QAction *retrieveBody = nullptr;
    QAction *complain = nullptr;
    QAction *delRetrieveBody = nullptr;
    QAction *delComplain = nullptr;
    // Starts true, so actions that need an idle program are enabled unless a test clears it.
    bool idle = true;
    std::unique_ptr<QWidget> window;
    desktop::TInboxFrame *inbox = nullptr;
    desktop::TDelboxFrame *delbox = nullptr;
    desktop::BoxGrid *inGrid = nullptr;
    desktop::BoxGrid *delGrid = nullptr;
};

} // namespace desktopuitest
