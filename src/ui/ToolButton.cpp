#include "ui/ToolButton.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QtMath>

namespace vv {

namespace {

constexpr int kIconWidth = 16;
constexpr int kIconHeight = 8; // the 32 by 16 picture, halved
constexpr int kMinIconWidth = 10;
constexpr int kInset = 1;

} // namespace

ToolButton::ToolButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(kIconWidth, kIconHeight));
    setAutoRaise(true);
}

void ToolButton::setRotationAngle(float degrees)
{
    if (rotation == degrees)
        return;
    rotation = degrees;
    update();
}

bool ToolButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && !showHint) {
        event->accept(); // handled: no hint, and none of a parent either
        return true;
    }
    return QToolButton::event(event);
}

void ToolButton::mousePressEvent(QMouseEvent *event)
{
    QToolButton::mousePressEvent(event);
    Q_EMIT mouseDown(event->buttons() | event->button());
    // A handler that ran a modal dialog (the open button) has taken the release with it: the
    // button must not stay pressed.
    if (!(QGuiApplication::mouseButtons() & event->button()))
        setDown(false);
}

void ToolButton::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys belong to the window (stepping through the list), not to focus moves.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->ignore();
        return;
    default:
        QToolButton::keyPressEvent(event);
    }
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);

    QStyleOptionToolButton panel = option;
    panel.text.clear();
    panel.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, panel);

    const QRectF box = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    if (rotation != 0) {
        painter.translate(box.center());
        painter.rotate(rotation);
        painter.translate(-box.center());
    }
    // Letter on the right at its full width; the icon (twice as wide as high) takes what is
    // left, up to its own size, so a wide letter such as W is never cut.
    const int letterWidth = qCeil(painter.fontMetrics().horizontalAdvance(option.text));
    const int iconWidth = qBound(kMinIconWidth, int(box.width()) - letterWidth, kIconWidth);
    const QRect iconRect(int(box.left()), int(box.center().y()) - iconWidth / 4, iconWidth,
                         iconWidth / 2);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    option.icon.paint(&painter, iconRect, Qt::AlignCenter, mode);
    QRectF textRect = box;
    textRect.setLeft(iconRect.right() + 1);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextDontClip, option.text);
}

} // namespace vv
