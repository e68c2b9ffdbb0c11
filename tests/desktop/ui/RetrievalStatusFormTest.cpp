/*
 * Exercises the retrieval status window owned by a shown main widget. The tests cover its fixed,
 * centred, non-modal geometry and the account group that reads N/A until filled. They also cover
 * the log list, which keeps its newest entry in view and carries a failure reason in the status
 * tooltip, and the busy pointer the form sets while shown and takes back however it is hidden or
 * destroyed. The fixture creates the form only after the main widget is placed and shown, and the
 * tests reach the form's widgets by object name.
 */
#include "DesktopUiFixture.h"

#include "desktop/ui/RetrievalStatusForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace desktopuitest {

namespace {

using desktop::TRetrievalStatusForm;

class RetrievalStatusFormTest : public DesktopUiFixture {
protected:
    void SetUp() override
    {
        DesktopUiFixture::SetUp();
        // A fixed geometry, shown before the form exists, gives the form a real frame to centre
        // on.
        main.setGeometry(100, 100, 800, 600);
        main.show();
        // Parented to main, so destroying main also destroys the form.
        form = new TRetrievalStatusForm(dm->dataDir(), &main);
    }

    // What the "Account information" group shows: its captions and values, in order.
    QStringList accountInformation() const
    {
        // Each form row adds its caption and then its value, so three rows give six strings. A
        // missing layout gives an empty list.
        const auto *fields = qobject_cast<QFormLayout *>(child<QGroupBox>(form, "gbAccountInformation")->layout());
        QStringList shown;
        for (int row = 0; fields && row < fields->rowCount(); ++row) {
            for (QFormLayout::ItemRole role : {QFormLayout::LabelRole, QFormLayout::FieldRole})
                shown.append(qobject_cast<QLabel *>(fields->itemAt(row, role)->widget())->text());
        }
        return shown;
    }

    QTreeWidget *log() const { return child<QTreeWidget>(form, "lvLog"); }

    // True only while an override cursor exists and has the busy shape; another owner's wait
    // cursor does not count.
    static bool pointerBusy()
    {
        const QCursor *pointer = QGuiApplication::overrideCursor();
        return pointer && pointer->shape() == Qt::BusyCursor;
    }

    QWidget main;
    TRetrievalStatusForm *form = nullptr; // the main window's
};

TEST_F(RetrievalStatusFormTest, FixedSizeCentredOnTheMainWindowWithoutBlockingIt)
{
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Retrieval Status"));
    EXPECT_EQ(form->size(), QSize(TRetrievalStatusForm::WidthPixels, TRetrievalStatusForm::HeightPixels));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Rounding and frame decoration can shift the centres slightly, so a Manhattan distance of up
    // to 4 pixels passes.
    EXPECT_LE((form->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 4);
    EXPECT_EQ(log()->headerItem()->text(0), QStringLiteral("Command"));
    EXPECT_EQ(log()->headerItem()->text(1), QStringLiteral("Status"));
    EXPECT_EQ(log()->columnWidth(0), TRetrievalStatusForm::CommandColumnPixels);
}

TEST_F(RetrievalStatusFormTest, AccountValuesShowNotAvailableUntilFilled)
{
    // Before anything is set, and again after clearAccountInformation, every value reads N/A.
    const QStringList empty{"Description", "N/A", "Messages", "N/A", "Size", "N/A"};
    EXPECT_EQ(accountInformation(), empty);
    form->setAccountDescription(QStringLiteral("Work"));
    form->setAccountCounts(3, 12345);
    EXPECT_EQ(accountInformation(), (QStringList{"Description", "Work", "Messages", "3", "Size", "12345"}));
    form->clearAccountInformation();
    EXPECT_EQ(accountInformation(), empty);
}

TEST_F(RetrievalStatusFormTest, NewestEntryStaysInViewAndAFailedStepSaysWhyInItsTooltip)
{
    form->show();
    // Two hundred entries overflow the list's height. The newest can only lie inside the viewport,
    // and the first outside it, if the view scrolled along.
    constexpr int Entries = 200;
    for (int i = 0; i < Entries; ++i) {
        form->addEntry(QStringLiteral("Retrieving message #%1").arg(i + 1));
        form->setEntryStatus(i, QStringLiteral("Ok"), QString());
    }
    form->setEntryStatus(Entries - 1, QStringLiteral("Error"), QStringLiteral("-ERR no such message"));
    // Index 200 is one past the last entry. The form must ignore it rather than add a row, so the
    // count stays at 200.
    form->setEntryStatus(Entries, QStringLiteral("Ok"), QString()); // no such entry: ignored

    ASSERT_EQ(log()->topLevelItemCount(), Entries);
    const QTreeWidgetItem *newest = log()->topLevelItem(Entries - 1);
    EXPECT_EQ(newest->text(1), QStringLiteral("Error"));
    EXPECT_EQ(newest->toolTip(1), QStringLiteral("-ERR no such message"));
    // A tooltip appears only where a reason was given, so the first entry, set with an empty
    // reason, has none.
    EXPECT_TRUE(log()->topLevelItem(0)->toolTip(1).isEmpty());
    EXPECT_TRUE(log()->viewport()->rect().contains(log()->visualItemRect(newest)));
    EXPECT_FALSE(log()->viewport()->rect().intersects(log()->visualItemRect(log()->topLevelItem(0))));

    form->clearLog();
    EXPECT_EQ(log()->topLevelItemCount(), 0);
}

TEST_F(RetrievalStatusFormTest, CloseButtonEscapeAndClosingOnlyHideAndRestoreThePointer)
{
    // The three ways run in turn on the same form object, which each round shows again before
    // hiding it.
    const struct {
        const char *name;
        std::function<void()> hide;
    } ways[] = {
        {"Close", [this] { QTest::mouseClick(child<QPushButton>(form, "btnClose"), Qt::LeftButton); }},
        {"Escape", [this] { QTest::keyClick(form, Qt::Key_Escape); }},
        {"window closed", [this] { form->close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        form->show();
        EXPECT_TRUE(pointerBusy());
        way.hide();
        EXPECT_FALSE(form->isVisible());
        // Hiding must undo the busy pointer set by showing and leave no override cursor at all.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // findChild still returning the same pointer shows that the form survived hiding as main's
        // child.
        EXPECT_EQ(main.findChild<TRetrievalStatusForm *>(), form) << "hidden, not destroyed";
    }
}

TEST_F(RetrievalStatusFormTest, PointerOfAnotherOwnerStaysAndADestroyedWindowLeavesNone)
{
    // The test's own wait cursor lies below the form's cursor. Showing twice and hiding once must
    // remove only the form's single entry, so exactly the wait cursor remains.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    form->show();
    form->show();
    form->hide();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Restoring the test's entry empties the override stack, which proves the form left nothing
    // extra behind.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    form->show();
    // Deleting the form while it is shown must also take its busy pointer away.
    delete form;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

} // namespace desktopuitest
