// Always-on-top and frame-only window modes.
#include "ui/TForm1.h"

namespace vv {

// Flips the frame-only flag. The mode itself is not applied to the window yet.
void TForm1::wakuOnOff(bool &s)
{
    s = !s;
}

// Flips the always-on-top flag. The mode itself is not applied to the window yet.
void TForm1::saizenOnOff(bool &s)
{
    s = !s;
}

void TForm1::acSaizenExecute() {}

void TForm1::acWakuExecute() {}

// Brings the always-on-top item's text up to date before the main menu opens.
void TForm1::PMenuMainPopup() {}

} // namespace vv
