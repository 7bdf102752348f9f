#include "platform/confine/PictureDecodes.h"

namespace vv {

// No confined process here yet: every decode runs in the viewer.
Bitmap decodeForScreen(const QString &path, const QString &label, const ScreenTarget &target,
                       const WorkControl *control)
{
    return decodeForScreenHere(path, label, target.leastFor, control);
}

Bitmap decodeThumbnail(const QString &path, QSize box)
{
    return Bitmap::thumbnailFromFile(path, box);
}

} // namespace vv
