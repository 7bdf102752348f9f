// Always-on-top and frame-only window modes.
#include "ui/TForm1.h"

#include "platform/system/WindowModes.h"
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
    // Where the platform allows, the shown window changes in place; only the widget's record of
    // its flags is brought into step, as setting them would build a new native window.
    QWindow *window = windowHandle();
    const bool inPlace = flag == Qt::WindowStaysOnTopHint ? keepAboveInPlace(window, on)
                                                          : dropFrameInPlace(window, on);
    if (inPlace) {
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(flag, on);
        overrideWindowFlags(flags);
        return;
    }
    // A new flag hides the window; it comes back with its picture area where it was, in its
    // maximised or normal state and never minimised again.
    const bool shown = isVisible();
    const Qt::WindowStates states = windowState() & ~(Qt::WindowMinimized | Qt::WindowActive);
    const QRect client = states == Qt::WindowNoState ? geometry() : normalGeometry();
    setWindowFlag(flag, on);
    if (!shown)
        return;
    setGeometry(client);
    setWindowState(states);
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
