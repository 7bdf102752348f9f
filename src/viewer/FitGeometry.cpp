#include "viewer/FitGeometry.h"

#include <cmath>
#include <limits>

namespace vv {

namespace {

// Truncation toward zero of a stored float, kept inside the range of int.
int truncToInt(float value)
{
    if (!(value > 0.0f)) // also NaN
        return 0;
    if (value >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(std::trunc(value));
}

} // namespace

QSize fitToPanel(QSize source, QSizeF panel)
{
    if (source.width() <= 0 || source.height() <= 0)
        return {0, 0};
    const double pw = panel.width();
    const double ph = panel.height();
    if (!(pw > 0.0) || !(ph > 0.0))
        return {0, 0};
    const double r = double(source.height()) / double(source.width());
    const double q = ph / pw;
    float width, height;
    if (r > q) {
        height = float(ph);
        width = float(ph / r);
    } else {
        width = float(pw);
        height = float(pw * r);
    }
    return {truncToInt(width), truncToInt(height)};
}

QSize devicePixels(QSize logical, qreal ratio)
{
    if (ratio == 1.0)
        return logical;
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

QSize DisplayTarget::leastDecoded(QSize full) const
{
    if (full.isEmpty())
        return {0, 0};
    const QSize upright = fittedSize(full);
    const QSize turned = devicePixels(fitToPanel(full.transposed(), panel), ratio).transposed();
    // Both are the full size times one factor; the larger factor decides, in each dimension.
    return upright.expandedTo(turned).boundedTo(full);
}

QSize DisplayTarget::fittedSize(QSize full) const
{
    return devicePixels(fitToPanel(full, panel), ratio);
}

PanelPlacement placeInPanel(QSizeF panel, bool listVisible)
{
    const double pw = panel.width();
    const double ph = panel.height();
    const int listWidth = int(pw / 2);
    PanelPlacement p;
    p.list = QRect(8, 8, listWidth, int(ph - 8));
    if (listVisible) {
        // From the list's whole-pixel width to the right edge, so that at an odd width no
        // column of the panel is left uncovered.
        const int w = int(pw) - listWidth;
        p.picture = QRect(listWidth, 0, w, int(ph));
    } else {
        p.picture = QRect(0, 0, int(pw), int(ph));
    }
    return p;
}

QRectF fitCentred(QSizeF bitmap, QRectF bounds, qreal margin)
{
    const QRectF inner = bounds.adjusted(margin, margin, -margin, -margin);
    if (bitmap.isEmpty() || inner.width() <= 0 || inner.height() <= 0)
        return {};
    const QSizeF scaled = bitmap.scaled(inner.size(), Qt::KeepAspectRatio);
    return QRectF(inner.x() + (inner.width() - scaled.width()) / 2,
                  inner.y() + (inner.height() - scaled.height()) / 2, scaled.width(),
                  scaled.height());
}

} // namespace vv
