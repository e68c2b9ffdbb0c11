/*
 * Paints the program's icon with QPainter on transparent pixmaps, one for each of several pixel
 * sizes, and collects them in one QIcon.
 */
#include "proxy/ui/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace proxy {

namespace {

// An envelope with a tick: mail that has been looked at.
QPixmap drawIcon(int sizePx)
{
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is given on a 16-unit grid and scaled by this factor. For example, a
    // 48-pixel icon gets 3 pixels per unit, so its envelope starts 3 pixels from the left edge.
    const qreal unit = sizePx / 16.0;
    const QRectF envelope(unit, 3 * unit, 14 * unit, 10 * unit);
    painter.setPen(QPen(QColor(40, 60, 110), unit));
    painter.setBrush(QColor(240, 244, 252));
    painter.drawRoundedRect(envelope, unit, unit);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    flap.lineTo(envelope.center().x(), envelope.top() + 5.5 * unit);
    flap.lineTo(envelope.topRight());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);
    painter.setPen(QPen(QColor(30, 150, 60), 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(8.5 * unit, 10.5 * unit);
    tick.lineTo(10.5 * unit, 12.5 * unit);
    tick.lineTo(14.5 * unit, 7.5 * unit);
    painter.drawPath(tick);
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon icon;
    // Each size is drawn on its own pixmap instead of being scaled from one image, so small icons
    // keep sharp lines.
    for (const int sizePx : {16, 22, 32, 48, 64})
        icon.addPixmap(drawIcon(sizePx));
    return icon;
}

} // namespace proxy
