#pragma once

class QWidget;

namespace vv {

// The window manager's interactive move of a window, as a drag on its title bar starts it. It
// is started while the left button is held, takes the window along from where the pointer is
// then, and ends with the button's release.
class WindowMove {
public:
    virtual ~WindowMove() = default;
    virtual void start(QWidget &window) = 0;
};

class SystemWindowMove : public WindowMove {
public:
    void start(QWidget &window) override;
};

} // namespace vv
