/*
 * Draws the icons in code, as vector glyphs on a 16 by 16 grid. glyphs() returns one drawing
 * function per icon; iconPictures() runs each on a transparent image and sets the result beside a
 * greyed copy, and iconList() wraps those pictures as icons. The position in glyphs() becomes the
 * index in both lists, so entries must keep their order, and the last one is treated differently
 * in iconList().
 */
#include "ui/IconList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace vv {

namespace {

constexpr int kGlyph = 16;

const QColor kInk(0x20, 0x30, 0x48);
const QColor kBlue(0x2f, 0x7f, 0xd8);
const QColor kGreen(0x2e, 0xa0, 0x4a);
const QColor kYellow(0xf0, 0xc0, 0x38);
const QColor kRed(0xd8, 0x40, 0x38);
const QColor kPaper(0xfa, 0xfa, 0xf4);

using Glyph = std::function<void(QPainter &)>;

void polygon(QPainter &p, std::initializer_list<QPointF> points, const QColor &fill)
{
    // Sets only the brush, which stays set afterwards. The outline takes whatever pen the painter
    // has, so a caller that wants none sets Qt::NoPen first, as the picture glyph does.
    p.setBrush(fill);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

// A folder, open (lid tilted) or closed.
void folder(QPainter &p, bool open)
{
    // The darker shape is the back with its tab. The open folder's front starts at y = 7, so a
    // dark strip stays visible above it.
    polygon(p, {{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}, kYellow.darker(115));
    if (open)
        polygon(p, {{3, 7}, {15.5, 7}, {13, 13}, {1, 13}}, kYellow);
}

// A sheet of paper with a folded corner.
void sheet(QPainter &p, qreal x, qreal y, qreal w, qreal h)
{
    polygon(p, {{x, y}, {x + w - 3, y}, {x + w, y + 3}, {x + w, y + h}, {x, y + h}}, kPaper);
}

// A filled arrow pointing right, drawn around the glyph centre and turned by degrees.
void arrow(QPainter &p, qreal degrees, const QColor &colour, bool withBar = false)
{
    p.save();
    // Moving the origin first makes the turn go about (8, 8). With y pointing down, positive
    // degrees turn clockwise: 90 points down, -90 up, 180 left.
    p.translate(8, 8);
    p.rotate(degrees);
    polygon(p, {{-6, -2}, {0, -2}, {0, -6}, {6.5, 0}, {0, 6}, {0, 2}, {-6, 2}}, colour);
    if (withBar) {
        p.setBrush(kInk);
        // Drawn in the turned coordinates just beyond the tip, so the bar follows the arrow: at
        // -90 degrees it lies along the top.
        p.drawRect(QRectF(6.5, -6.5, 1, 13));
    }
    p.restore();
}

// A quarter-turn arrow: an arc with a head, clockwise or counter-clockwise.
void turnArrow(QPainter &p, bool clockwise)
{
    p.save();
    if (!clockwise) {
        // Mirrors the drawing about x = 8, since x becomes 16 - x: the arc's left edge moves from
        // 2 to 14.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    QPen pen(kBlue, 2.2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from 3 o'clock. This arc
    // starts at 9 o'clock, and its negative span runs clockwise over 270 degrees to 6 o'clock,
    // beside the head.
    p.drawArc(QRectF(2, 3, 10, 10), 180 * 16, -270 * 16);
    p.setPen(QPen(kInk, 0.8));
    polygon(p, {{4, 9}, {9, 9}, {9, 14}}, kBlue);
    p.restore();
}

QList<Glyph> glyphs()
{
    return {
        // fldr2opn
        [](QPainter &p) {
            folder(p, true);
            arrow(p, -45, kGreen);
        },
        // arrow2l, arrow2r
        [](QPainter &p) { arrow(p, 180, kGreen); },
        [](QPainter &p) { arrow(p, 0, kGreen); },
        // arrow1dl, arrow1dr
        [](QPainter &p) { turnArrow(p, false); },
        [](QPainter &p) { turnArrow(p, true); },
        // vcrplay
        [](QPainter &p) {
            polygon(p, {{4, 2}, {14, 8}, {4, 14}}, kGreen);
        },
        // time
        [](QPainter &p) {
            p.setBrush(kPaper);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(kInk, 1.4));
            p.drawLine(QPointF(8, 8), QPointF(8, 4));
            p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        },
        // arrow3u, arrow3d: an arrow against a bar, to the top or the bottom
        [](QPainter &p) { arrow(p, -90, kBlue, true); },
        [](QPainter &p) { arrow(p, 90, kBlue, true); },
        // comppc1: a monitor on its stand
        [](QPainter &p) {
            p.setBrush(kInk);
            p.drawRect(QRectF(1.5, 2.5, 13, 9));
            p.setBrush(kBlue.lighter(130));
            p.drawRect(QRectF(3, 4, 10, 6));
            polygon(p, {{6, 12}, {10, 12}, {11, 14.5}, {5, 14.5}}, kInk);
        },
        // copy: two sheets
        [](QPainter &p) {
            sheet(p, 1.5, 1.5, 9, 10);
            sheet(p, 5.5, 4.5, 9, 10);
        },
        // npad: a note pad with lines
        [](QPainter &p) {
            sheet(p, 2.5, 1.5, 11, 13);
            p.setPen(QPen(kBlue, 1));
            for (int y = 5; y <= 12; y += 2)
                p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
        },
        // picture: a framed landscape
        [](QPainter &p) {
            p.setBrush(kBlue.lighter(150));
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setPen(Qt::NoPen);
            polygon(p, {{2, 13}, {6, 7}, {9, 11}, {11, 9}, {14, 13}}, kGreen);
            p.setBrush(kYellow);
            p.drawEllipse(QRectF(10, 4, 3, 3));
        },
        // help: a question mark in a disc
        [](QPainter &p) {
            p.setBrush(kBlue);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(Qt::white);
            QFont font = p.font();
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        },
        // fileopen: a sheet coming out of an open folder
        [](QPainter &p) {
            // The sheet comes first so that the folder covers its lower part.
            sheet(p, 5.5, 0.5, 8, 9);
            folder(p, true);
        },
        // fldropen
        [](QPainter &p) { folder(p, true); },
        // arrow2u, arrow2d
        [](QPainter &p) { arrow(p, -90, kGreen); },
        [](QPainter &p) { arrow(p, 90, kGreen); },
        // doorshut: a closed door in its frame
        [](QPainter &p) {
            p.setBrush(kInk);
            p.drawRect(QRectF(2.5, 0.5, 11, 15));
            p.setBrush(kRed.darker(120));
            p.drawRect(QRectF(4, 2, 8, 13.5));
            p.setBrush(kYellow);
            p.drawEllipse(QRectF(9.5, 8, 1.6, 1.6));
        },
        // field: a grid of cells
        [](QPainter &p) {
            p.setBrush(kPaper);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            // Two lines each way, at about 5.83 and 10.17. The next value is about 14.5, the frame
            // itself, and the bound of 14 excludes it whatever the rounding.
            for (qreal v = 1.5 + 13.0 / 3; v < 14; v += 13.0 / 3) {
                p.drawLine(QPointF(v, 1.5), QPointF(v, 14.5));
                p.drawLine(QPointF(1.5, v), QPointF(14.5, v));
            }
        },
        // form: a window with its title bar
        [](QPainter &p) {
            p.setBrush(kPaper);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setBrush(kBlue);
            p.drawRect(QRectF(1.5, 2.5, 13, 3));
        },
        // Item 0: a star
        [](QPainter &p) {
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Ten points, 36 degrees apart, alternate between radius 7 and 3; the -90 puts the
                // first tip straight up, at (8, 1).
                const qreal r = (i % 2 == 0) ? 7 : 3;
                const qreal a = (i * 36.0 - 90) * M_PI / 180;
                star << QPointF(8 + r * std::cos(a), 8 + r * std::sin(a));
            }
            p.setBrush(kYellow);
            p.drawPolygon(star);
        },
    };
}

// The disabled look: grey of the same lightness, lifted towards white, half transparent.
QImage greyed(const QImage &glyph)
{
    // The loop reads and writes plain colour values, so the premultiplied glyph is converted to
    // straight alpha first.
    QImage out = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Maps 0..255 to 128..255: kInk has grey 46 and becomes 151.
            const int grey = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    return out;
}

} // namespace

QList<QImage> iconPictures()
{
    QList<QImage> pictures;
    for (const Glyph &draw : glyphs()) {
        QImage glyph(kGlyph, kGlyph, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            // A new painter for each glyph keeps one glyph's pen, brush or font from reaching the
            // next, and the block ends it before glyph is read below.
            QPainter p(&glyph);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(kInk, 1));
            draw(p);
        }
        QImage picture(2 * kGlyph, kGlyph, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.drawImage(0, 0, glyph);
        p.drawImage(kGlyph, 0, greyed(glyph));
        p.end();
        pictures << picture;
    }
    return pictures;
}

QList<QIcon> iconList()
{
    QList<QIcon> icons;
    const QList<QImage> pictures = iconPictures();
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        // Index 21 is cut to columns 16 to 31, the greyed half; the others keep the full 32 by 16.
        const QImage shown =
            i == kIconCount - 1 ? pictures[i].copy(kGlyph, 0, kGlyph, kGlyph) : pictures[i];
        icons << QIcon(QPixmap::fromImage(shown));
    }
    return icons;
}

} // namespace vv
