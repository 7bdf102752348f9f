#include "app/WindowFit.h"

#include <algorithm>

namespace vv {

namespace {

constexpr int kMovedTo = 50;
constexpr qint64 kMaxCoordinate = 32767;
constexpr qint64 kMaxSide = 8192;

} // namespace

QRect fitToDisplays(QRect window, const QList<QRect> &workAreas)
{
    if (workAreas.isEmpty())
        return window;
    qint64 heightLimit = workAreas.first().height();
    qint64 rightLimit = 0;
    for (const QRect &area : workAreas) {
        rightLimit = qint64(area.x()) + area.width(); // the edge just past the area
        heightLimit = std::min<qint64>(heightLimit, area.height());
    }
    if (qint64(window.x()) + window.width() > rightLimit)
        window.moveLeft(kMovedTo);
    if (qint64(window.y()) + window.height() > heightLimit)
        window.moveTop(kMovedTo);
    return window;
}

QRect saneWindowBounds(qint64 left, qint64 top, qint64 width, qint64 height)
{
    const auto side = [](qint64 v) { return int(std::clamp<qint64>(v, 1, kMaxSide)); };
    const auto place = [](qint64 v) {
        return int(std::clamp<qint64>(v, -kMaxCoordinate, kMaxCoordinate));
    };
    return {place(left), place(top), side(width), side(height)};
}

} // namespace vv
