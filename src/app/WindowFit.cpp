#include "app/WindowFit.h"

#include <algorithm>

namespace vv {

namespace {

constexpr int kMovedTo = 50;
constexpr qint64 kMaxCoordinate = 32767;
constexpr qint64 kMaxSide = 8192;
constexpr qint64 kTitleStrip = 30; // the height of a title bar, enough to grab the window by
constexpr qint64 kGrip = 100;      // the width of it that must be on a display

// The title strip's vertical span lies within the work area.
bool stripAcross(const QRect &window, const QRect &area)
{
    const qint64 strip = std::min<qint64>(kTitleStrip, window.height());
    return window.y() >= area.y() && qint64(window.y()) + strip <= qint64(area.y()) + area.height();
}

// The title strip lies within the work area's height and enough of its width is on it.
bool stripOn(const QRect &window, const QRect &area)
{
    const qint64 left = std::max<qint64>(window.x(), area.x());
    const qint64 right =
        std::min(qint64(window.x()) + window.width(), qint64(area.x()) + area.width());
    return stripAcross(window, area) && right - left >= std::min<qint64>(kGrip, window.width());
}

bool stripOnAny(const QRect &window, const QList<QRect> &areas)
{
    return std::any_of(areas.begin(), areas.end(),
                       [&](const QRect &area) { return stripOn(window, area); });
}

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
    if (stripOnAny(window, workAreas))
        return window;
    // A display taken away on the left or at the top leaves the window beyond reach.
    if (std::none_of(workAreas.begin(), workAreas.end(),
                     [&](const QRect &area) { return stripAcross(window, area); }))
        window.moveTop(kMovedTo);
    if (!stripOnAny(window, workAreas))
        window.moveLeft(kMovedTo);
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
