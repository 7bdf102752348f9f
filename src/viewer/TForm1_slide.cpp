// The slideshow.
#include "ui/TForm1.h"

namespace vv {

// Gives the slide timer the stored interval. The slideshow does not run yet.
void TForm1::slideIntervalSet() {}

// Builds the menu of slide intervals. The slideshow does not run yet.
void TForm1::NewTimeItemCreate() {}

} // namespace vv
