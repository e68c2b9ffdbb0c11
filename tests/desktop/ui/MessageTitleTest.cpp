/*
 * Checks that a message box given no caption shows the title set through ui::setApplicationTitle,
 * while a box with its own caption keeps it. A zero-delay timer reads the title of the live modal
 * box and closes it, so the blocking call returns.
 */
#include "desktop/ui/ProgramTitle.h"
#include "platform/ui/WidgetDialogs.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace desktopuitest {

namespace {

// A real message box, answered as soon as it shows; gives the title it showed.
QString shownTitle(const QString &caption)
{
    QString title;
    // The timer fires only once the box's own event loop runs, so the box is already the active
    // modal widget. Closing it ends message() and lets the captured title be returned.
    QTimer::singleShot(0, [&title] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            title = box->windowTitle();
            box->close();
        }
    });
    ui::WidgetDialogs().message(nullptr, caption, QStringLiteral("Please enter value!"), ui::MessageIcon::Question,
                                ui::MessageButtons::Ok);
    return title;
}

TEST(MessageTitle, ABoxWithoutACaptionOfItsOwnShowsTheProgramTitle)
{
    ui::setApplicationTitle(desktop::ProgramTitle);
    EXPECT_EQ(shownTitle(QString()), QStringLiteral("Velto Sorvex"));
    EXPECT_EQ(shownTitle(QStringLiteral("Question")), QStringLiteral("Question"));
    // Clears the global title so later tests start without one.
    ui::setApplicationTitle(QString());
}

} // namespace

} // namespace desktopuitest
