// The settings file beside the executable.
#include "ui/TForm1.h"

namespace vv {

// Reads the stored window place, slide settings, modes and last source. Nothing is stored yet.
void TForm1::iniYomu() {}

// Writes the settings when the window closes. Nothing is stored yet.
void TForm1::iniKaku() {}

} // namespace vv
