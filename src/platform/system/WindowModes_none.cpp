/*
 * Declines both changes, which sends the caller to the window flags.
 */
#include "platform/system/WindowModes.h"

namespace vv {

bool keepAboveInPlace(QWindow *, bool)
{
    return false;
}

bool dropFrameInPlace(QWindow *, bool)
{
    return false;
}

} // namespace vv
