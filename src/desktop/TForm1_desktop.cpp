// The shown picture to the clipboard and to the desktop wallpaper.
#include "ui/TForm1.h"

namespace vv {

// Copies the shown picture to the clipboard. Not built yet.
void TForm1::bmpToClip() {}

void TForm1::acCopyExecute() {}

// Makes the shown picture the desktop wallpaper. Not built yet.
void TForm1::acKabeExecute() {}

} // namespace vv
