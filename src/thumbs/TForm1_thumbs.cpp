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

} // namespace vv
