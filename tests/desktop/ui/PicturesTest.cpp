/*
 * With icon theme lookup turned off, every desktop::Picture from ReceiveMail through
 * ActionHeaderCopy must still give a square pixmap at 16 and 32 pixels with enough visible
 * content. So the drawings built into the program must cover each picture by themselves.
 */
#include "desktop/ui/Pictures.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using desktop::Picture;

// Pixels something was drawn on.
int drawnPixels(const QPixmap &pixmap)
{
    // Converting to ARGB32 makes qAlpha meaningful whatever format the pixmap came in. A pixel
    // counts as drawn when its alpha is above zero.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return drawn;
}

// Without any icon theme the pictures drawn for the program show.
TEST(PicturesTest, EveryPictureHasItsOwnFallBackAtSixteenAndThirtyTwoPixels)
{
    const QStringList searchPaths = QIcon::themeSearchPaths();
    // An empty search path list leaves no theme to find. The saved list is put back at the end.
    QIcon::setThemeSearchPaths({});
    for (int which = int(Picture::ReceiveMail); which <= int(Picture::ActionHeaderCopy); ++which) {
        const QIcon icon = desktop::picture(Picture(which));
        for (const int sizePx : {16, 32}) {
            const QPixmap pixmap = icon.pixmap(sizePx);
            ASSERT_FALSE(pixmap.isNull()) << "picture " << which << " at " << sizePx;
            EXPECT_EQ(pixmap.size(), QSize(sizePx, sizePx)) << "picture " << which;
            // More than an eighth of the area must be drawn: over 32 of 256 pixels at 16, and over
            // 128 of 1024 at 32. A nearly blank picture therefore fails.
            EXPECT_GT(drawnPixels(pixmap), sizePx * sizePx / 8) << "picture " << which << " at " << sizePx;
        }
    }
    QIcon::setThemeSearchPaths(searchPaths);
}

} // namespace
