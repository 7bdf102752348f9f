// The About window, opened from the main window.
#include "ui/TForm1.h"

namespace vv {

void TForm1::setAboutWindow(TForm3 *about)
{
    aboutWindow = about;
}

// Shows the About window. Not built yet.
void TForm1::acAboutExecute() {}

} // namespace vv
