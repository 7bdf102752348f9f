/*
 * Paints a sailing ship on a square image of the given side. Shapes are laid from back to front,
 * so later ones cover earlier ones: card and sun, mast and sails, hull, then the sea.
 */
#include "ui/ShipPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace vv {

namespace {

// Waves along y: a quadratic curve every 12 units, up 3 units at each crest.
QPainterPath waveLine(qreal y)
{
    QPainterPath path({0, y});
    // Four curves, starting at x = 0, 12, 24 and 36, end exactly at 48. A quadratic curve rises
    // half way to its control point, so for y = 36 it peaks at 34.5.
    for (qreal x = 0; x < 48; x += 12)
        path.quadTo(x + 6, y - 3, x + 12, y);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

} // namespace

QImage shipPicture(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 48.0, side / 48.0); // drawn on a 48-unit grid

    QPainterPath card;
    card.addRoundedRect(0, 0, 48, 48, 6, 6);
    // Keeps the square-cornered sea inside the card's rounded corners.
    p.setClipPath(card);
    p.fillPath(card, QColor(0xcf, 0xe8, 0xff));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    p.drawEllipse(QPointF(38, 10), 5, 5);

    p.setPen(QPen(QColor(0x5a, 0x3a, 0x1a), 2));
    p.drawLine(QPointF(23, 6), QPointF(23, 30));
    const QPen sailEdge(QColor(0x7a, 0x8a, 0x99), 1);
    p.setPen(sailEdge);
    p.setBrush(Qt::white);
    // The mast, 2 wide at x = 23, covers 22 to 24, so the sails meet its edges.
    p.drawPath(polygon({{24, 8}, {36, 28}, {24, 28}}));
    p.setBrush(QColor(0xf4, 0xf4, 0xf4));
    p.drawPath(polygon({{22, 11}, {13, 28}, {22, 28}}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe6, 0x39, 0x46));
    p.drawPath(polygon({{23, 6}, {30, 8}, {23, 10}}));
    p.setPen(QPen(QColor(0x4a, 0x25, 0x08), 1));
    p.setBrush(QColor(0x8b, 0x4a, 0x1c));
    p.drawPath(polygon({{8, 30}, {40, 30}, {34, 37}, {13, 37}}));

    // Closed along the bottom edge and filled after the hull, whose keel at y = 37 it covers.
    QPainterPath sea = waveLine(36);
    sea.lineTo(48, 48);
    sea.lineTo(0, 48);
    sea.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(sea, QColor(0x1d, 0x6f, 0xb8));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x9f, 0xd3, 0xff), 1.5));
    p.drawPath(waveLine(40));
    return image;
}

} // namespace vv
