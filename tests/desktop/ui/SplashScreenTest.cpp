/*
 * Tests the splash window in both of its uses, the busy startup splash and the modal About window
 * closed with OK, and checks that texts looked up outside the caption walk follow the chosen
 * language. The language test writes a language file and language.ini into the data folder before
 * it builds any form, so each form reads them when constructed.
 */
#include "DesktopUiFixture.h"

#include "desktop/ui/ChangePasswordForm.h"
#include "desktop/ui/IdentitiesForm.h"
#include "desktop/ui/PasswordDlg.h"
#include "desktop/ui/SplashScreen.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace desktopuitest {

namespace {

TEST_F(DesktopUiFixture, SplashAtStartIsBusyWithoutButton)
{
    desktop::TSplashScreen splash(dm->dataDir(), nullptr);
    splash.show();
    EXPECT_EQ(splash.size(), QSize(desktop::TSplashScreen::WidthPixels, desktop::TSplashScreen::HeightPixels));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.cursor().shape(), Qt::BusyCursor);
    // At startup the OK button is hidden; only the About window shows it.
    EXPECT_FALSE(child<QPushButton>(&splash, "btnOK")->isVisible());
    // The white logo text stands on black: a lost background leaves it unreadable.
    const QImage shown = splash.grab().toImage();
    // The pixel two from the left and three from the bottom must be black; a lost background would
    // show another colour there.
    EXPECT_EQ(shown.pixelColor(2, shown.height() - 3), QColor(Qt::black));
}

TEST_F(DesktopUiFixture, AboutWindowWaitsForOk)
{
    bool okShown = false;
    bool normalPointer = false;
    // showAbout blocks in its own modal loop, so the checks and the click run from a zero timer
    // that fires inside that loop.
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<desktop::TSplashScreen *>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        QPushButton *ok = child<QPushButton>(about, "btnOK");
        okShown = ok->isVisible();
        normalPointer = about->cursor().shape() == Qt::ArrowCursor;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    desktop::TSplashScreen::showAbout(dm->dataDir(), nullptr); // returns once OK was pressed
    EXPECT_TRUE(okShown);
    EXPECT_TRUE(normalPointer);
    // Once the posted events are handled, no modal widget is left open.
    EXPECT_TRUE(handlePostedEvents());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// With German chosen, the texts looked up under their own keys are German too.
TEST_F(DesktopUiFixture, TextsOutsideTheCaptionWalkFollowTheLanguage)
{
    // The language file and language.ini are written before any form is built, because each form
    // reads them when it is constructed.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), dir.filePath("German.lng")));
    QFile ini(dir.filePath(QStringLiteral("language.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Config]\nLanguage=German\n");
    ini.close();

    desktop::TPasswordDlg newIdentity(*dm, nullptr);
    desktop::TIdentitiesForm identities(*dm, newIdentity, nullptr);
    EXPECT_EQ(identities.windowTitle(), QStringLiteral("Wählen Sie Ihre Identität"));
    EXPECT_TRUE(child<QPlainTextEdit>(&identities, "InfoMem")->toPlainText().startsWith(QStringLiteral("Wenn Sie")));

    desktop::TfrmChangePassword change(*dm, -1, nullptr);
    QStringList labels;
    // Texts are gathered from every label, so the check does not depend on which label carries
    // which text.
    for (const QLabel *label : change.findChildren<QLabel *>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Neues Kennwort:"))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Kennwort wiederholen:"))) << labels.join('|').toStdString();

    desktop::TSplashScreen splash(dm->dataDir(), nullptr);
    EXPECT_TRUE(child<QLabel>(&splash, "lblLicense")->text().startsWith(QStringLiteral("Velto Sorvex entfernt")));
}

} // namespace

} // namespace desktopuitest
