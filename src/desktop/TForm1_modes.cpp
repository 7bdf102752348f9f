// Always-on-top and frame-only window modes.
#include "ui/TForm1.h"

#include "ui/ToolButton.h"

#include <QAction>
#include <QFrame>
#include <QWindow>

namespace vv {

namespace {

// The always-on-top state, as the button's hint and the popup item's text show it.
QString saizenText(bool on)
{
    return on ? QStringLiteral("最前面表示(現在ON)") : QStringLiteral("最前面表示(現在Off)");
}

} // namespace

void TForm1::wakuOnOff(bool &s)
{
    s = !s;
    setWindowFlagKeepingPlace(Qt::FramelessWindowHint, s);
    // The bars go and come back in this order; StatusBar1 keeps its height, so a thumbnail
    // strip shown before comes back as it was.
    Panel1->setVisible(!s);
    StatusBar1->setVisible(!s);
    StatusBar2->setVisible(!s);
}

void TForm1::saizenOnOff(bool &s)
{
    s = !s;
    // Without a native window yet, only the flag and the hint change.
    if (windowHandle())
        setWindowFlagKeepingPlace(Qt::WindowStaysOnTopHint, s);
    btnSaizen->setToolTip(saizenText(s));
}

void TForm1::setWindowFlagKeepingPlace(Qt::WindowType flag, bool on)
{
    if (windowFlags().testFlag(flag) == on)
        return;
    // A new flag hides the window; it comes back with its picture area where it was.
    const bool shown = isVisible();
    const QRect client = geometry();
    setWindowFlag(flag, on);
    if (!shown)
        return;
    setGeometry(client);
    show();
}

void TForm1::acSaizenExecute()
{
    saizenOnOff(saizenmen);
}

void TForm1::acWakuExecute()
{
    wakuOnOff(wakunomi);
}

// Brings the always-on-top item's text up to date before the main menu opens.
void TForm1::PMenuMainPopup()
{
    pmSaizen->setText(saizenText(saizenmen));
}

} // namespace vv
