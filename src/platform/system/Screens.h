#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace vv {

// The most any one display gives a window: the largest size of a display (in logical units,
// the whole display, as a window without its frame can take it) and the highest device-pixel
// ratio among the displays.
struct LargestDisplay {
    QSize size;
    qreal ratio = 1.0;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The displays' work areas (each display without its task bars), in logical units and in
    // the order the platform lists the displays.
    [[nodiscard]] virtual QList<QRect> workAreas() const = 0;
    [[nodiscard]] virtual LargestDisplay largestDisplay() const = 0;
};

class QtScreens : public Screens {
public:
    [[nodiscard]] QList<QRect> workAreas() const override;
    [[nodiscard]] LargestDisplay largestDisplay() const override;
};

// Displays given by hand, for tests: each as large as its work area.
class FixedScreens : public Screens {
public:
    explicit FixedScreens(QList<QRect> areas, qreal ratio = 1.0)
        : areas(std::move(areas)), ratio(ratio)
    {
    }
    [[nodiscard]] QList<QRect> workAreas() const override { return areas; }
    [[nodiscard]] LargestDisplay largestDisplay() const override
    {
        LargestDisplay largest{QSize(0, 0), ratio};
        for (const QRect &area : areas)
            largest.size = largest.size.expandedTo(area.size());
        return largest;
    }

private:
    QList<QRect> areas;
    qreal ratio = 1.0;
};

} // namespace vv
