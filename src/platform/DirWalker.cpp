#include "platform/DirWalker.h"
// (being written)
