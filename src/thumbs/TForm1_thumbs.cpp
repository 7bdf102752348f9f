// The thumbnail strip.
#include "ui/TForm1.h"

namespace vv {

// Starts the strip again at the top of the list and marks it for redrawing.
void TForm1::thumHajimeSet()
{
    thumHajime = 0;
    thumDirty = true;
}

// Creates the ten thumbnail slots. The strip is not built yet.
void TForm1::CreateImageControl() {}

// Shows or hides the strip. The strip is not built yet.
void TForm1::acThumbExecute() {}

void TForm1::ThumMae(int) {}

void TForm1::ThumTugi(int) {}

void TForm1::ThumDraw(int) {}

void TForm1::sbtnLeftClick() {}

void TForm1::sbtnLeft2Click() {}

void TForm1::sbtnLeft3Click() {}

void TForm1::sbtnRightClick() {}

void TForm1::sbtnRight2Click() {}

void TForm1::sbtnRight3Click() {}

void TForm1::MyImageClick(QObject *) {}

} // namespace vv
