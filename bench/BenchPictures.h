/*
 * Builds a synthetic test image in memory in three passes over one buffer: a gradient, random
 * shapes painted on top, then noise on each pixel. One generator, seeded by the caller, feeds the
 * shapes first and the noise after them, so adding or reordering a draw changes everything that
 * follows.
 */
#pragma once

// Pictures made at run time for the benchmarks.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace vvbench {

// A picture that compresses like a photograph: smooth gradients, hard-edged and translucent
// shapes, and per-pixel noise of up to +-noise on every channel over all of it.
inline QImage makePicture(QSize size, int noise, quint32 seed)
{
    QRandomGenerator rng(seed);
    const int w = size.width();
    const int h = size.height();
    // Each pixel is 32 bits wide, which lets both pixel loops address a row as QRgb.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(255 * x / w, 255 * y / h, 255 - 255 * (x + y) / (w + h));
    }
    {
        // The block ends the painter before the noise pass writes to the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 80; ++i) {
            const QRectF box(rng.bounded(w), rng.bounded(h), rng.bounded(w / 4) + 8,
                             rng.bounded(h / 4) + 8);
            const QColor colour(rng.bounded(256), rng.bounded(256), rng.bounded(256),
                                rng.bounded(96, 256));
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, colour);
            fill.setColorAt(1, colour.darker(rng.bounded(120, 300)));
            painter.setPen(QPen(colour.lighter(), rng.bounded(1, 12)));
            painter.setBrush(fill);
            switch (i % 3) {
            case 0:
                painter.drawEllipse(box);
                break;
            case 1:
                painter.drawRoundedRect(box, 12, 12);
                break;
            default:
                painter.drawLine(box.topLeft(), box.bottomRight());
                break;
            }
        }
    }
    const auto jitter = [noise](int value, quint32 random) {
        // The low byte scales to 0..2*noise before noise is subtracted: with noise 16, byte 255
        // gives 255 * 33 / 256 = 32, so +16, and byte 0 gives -16.
        return qBound(0, value + int(random & 0xff) * (2 * noise + 1) / 256 - noise, 255);
    };
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // One draw serves all three channels, a separate byte for each.
            const quint32 r = rng.generate();
            const QRgb p = line[x];
            line[x] =
                qRgb(jitter(qRed(p), r), jitter(qGreen(p), r >> 8), jitter(qBlue(p), r >> 16));
        }
    }
    return image;
}

} // namespace vvbench
