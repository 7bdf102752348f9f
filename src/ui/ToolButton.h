#pragma once

#include <QToolButton>

namespace vv {

// A toolbar button: its icon beside its letter, a press signal that carries the buttons held,
// a hint that can be kept from showing, and content that can be painted turned about its centre.
class ToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolButton(QWidget *parent = nullptr);

    [[nodiscard]] float RotationAngle() const { return rotation; }
    void setRotationAngle(float degrees);
    // false: the hint is kept (toolTip) but never shown on hover.
    void setShowHint(bool show) { showHint = show; }
    [[nodiscard]] bool ShowHint() const { return showHint; }

Q_SIGNALS:
    // Every mouse press, with the buttons held, the pressed one included.
    void mouseDown(Qt::MouseButtons buttons);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    float rotation = 0;
    bool showHint = true;
};

} // namespace vv
