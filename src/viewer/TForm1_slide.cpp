// The slideshow.
#include "ui/TForm1.h"

namespace vv {

// Gives the slide timer the stored interval. The slideshow does not run yet.
void TForm1::slideIntervalSet() {}

// Builds the menu of slide intervals. The slideshow does not run yet.
void TForm1::NewTimeItemCreate() {}

// Flips the slideshow flag and applies it. The slideshow does not run yet.
void TForm1::slideOnOff(bool &) {}

void TForm1::acSlideExecute() {}

// One slide step when its time has come.
void TForm1::Timer1Timer() {}

// Turns the spinning slide button.
void TForm1::Timer2Timer() {}

void TForm1::NewTimeItemClick(QAction *) {}

void TForm1::pmTimeClick() {}

void TForm1::btnTimeMouseDown(Qt::MouseButtons) {}

// Opens the interval menu just below the interval button.
void TForm1::popupIntervalMenuAtButton() {}

} // namespace vv
