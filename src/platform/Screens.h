#pragma once

#include <QList>
#include <QRect>

namespace vv {

// The displays' work areas (each display without its task bars), in logical units and in the
// order the platform lists the displays.
// True on a Wayland session, also while this program itself runs through XWayland.
[[nodiscard]] bool waylandSession();
// On a Wayland session, runs the program through XWayland unless the user named a platform:
// placing the window, keeping it on top and dropping its frame need X11. Call before the
// application object is made.
void preferX11OnWayland();

class Screens {
public:
    virtual ~Screens() = default;
    [[nodiscard]] virtual QList<QRect> workAreas() const = 0;
};

class QtScreens : public Screens {
public:
    [[nodiscard]] QList<QRect> workAreas() const override;
};

// Displays given by hand, for tests.
class FixedScreens : public Screens {
public:
    explicit FixedScreens(QList<QRect> areas) : areas(std::move(areas)) {}
    [[nodiscard]] QList<QRect> workAreas() const override { return areas; }

private:
    QList<QRect> areas;
};

} // namespace vv
