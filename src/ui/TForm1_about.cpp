// The About window, opened from the main window.
#include "ui/TForm1.h"

#include "ui/TForm3.h"

namespace vv {

void TForm1::setAboutWindow(TForm3 *about)
{
    aboutWindow = about;
}

// Shows the About window without blocking; one made by the program entry, or else one of this
// window's own, made the first time.
void TForm1::acAboutExecute()
{
    if (!aboutWindow)
        aboutWindow = new TForm3(this);
    aboutWindow->showAbout();
}

} // namespace vv
