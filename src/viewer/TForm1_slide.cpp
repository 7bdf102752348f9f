// The slideshow: a step timer that moves on through the list at the chosen interval, a spin
// timer that turns the slide button while it runs, and the menu of intervals.
#include "ui/TForm1.h"

#include "platform/system/ErrorReport.h"
#include "ui/ToolButton.h"
#include "viewer/SlideIntervals.h"

#include <QAction>
#include <QCursor>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

namespace vv {

namespace {

constexpr double kSpinStepDegrees = 5.0;
constexpr int kIntervalMenuBelowButton = 30;
const QString kIntervalItemPrefix = QStringLiteral("mnu");

} // namespace

// Gives the step timer and the interval button the stored interval. A stored index outside the
// table becomes the default.
void TForm1::slideIntervalSet()
{
    slideTimeNo = validSlideTimeNo(slideTimeNo);
    Timer1->setInterval(kankakuMs(slideTimeNo));
    btnTime->setToolTip(kankakuMei(slideTimeNo));
}

void TForm1::NewTimeItemCreate()
{
    for (int i = 0; i < kSlideIntervalCount; ++i) {
        auto *item = new QAction(kankakuMei(i), this);
        item->setObjectName(kIntervalItemPrefix + QString::number(i));
        connect(item, &QAction::triggered, this,
                [this, item] { guarded([&] { NewTimeItemClick(item); }); });
        PMenuTime->insertAction(PMenuTime->actions().value(i), item);
    }
}

void TForm1::slideOnOff(bool &s)
{
    s = !s;
    if (!s)
        btnSlide->setRotationAngle(0);
}

void TForm1::acSlideExecute()
{
    if (ListBox1->count() == 0)
        return;
    // The running step timer brings the first step, at most one interval later.
    slideOnOff(slideOn);
}

void TForm1::Timer1Timer()
{
    if (slideOn && ListBox1->count() > 0)
        listMaeTugi(1);
}

// The angle grows without bound, as the button is drawn turned by it modulo a full turn.
void TForm1::Timer2Timer()
{
    if (slideOn)
        btnSlide->setRotationAngle(float(double(btnSlide->RotationAngle()) + kSpinStepDegrees));
    else
        btnSlide->setRotationAngle(0);
}

void TForm1::NewTimeItemClick(QAction *item)
{
    if (!item || !item->objectName().startsWith(kIntervalItemPrefix))
        return;
    bool ok = false;
    const int index = item->objectName().mid(kIntervalItemPrefix.size()).toInt(&ok);
    if (!ok || index != validSlideTimeNo(index))
        return;
    slideTimeNo = index;
    const int ms = kankakuMs(index);
    // A new interval starts the count again; the one already set keeps the timer's rhythm.
    if (Timer1->interval() != ms)
        Timer1->start(ms);
    btnTime->setToolTip(kankakuMei(index));
}

void TForm1::pmTimeClick()
{
    PMenuTime->popup(QCursor::pos());
}

void TForm1::btnTimeMouseDown(Qt::MouseButtons)
{
    if (ListBox1->count() == 0)
        return;
    popupIntervalMenuAtButton();
}

// Opens the interval menu at the interval button's place, measured from the window's outer
// top-left, a little below the button's top.
void TForm1::popupIntervalMenuAtButton()
{
    const QPoint at = pos() + btnTime->pos() + QPoint(0, kIntervalMenuBelowButton);
    PMenuTime->popup(at);
}

} // namespace vv
