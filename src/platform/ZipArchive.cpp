#include "platform/ZipArchive.h"
// (being written)
