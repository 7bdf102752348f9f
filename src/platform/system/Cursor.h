#pragma once

namespace vv {

// The mouse cursor: remember the one in force and show the busy one; restore the remembered one.
// Calls nest: each showBusy is undone by one restore.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void showBusy() = 0;
    virtual void restore() = 0;
};

class QtCursor : public Cursor {
public:
    void showBusy() override;
    void restore() override;
};

} // namespace vv
