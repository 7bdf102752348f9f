/*
 * Sends both kinds of picture decode to the decoder pool once it has started, each as a DecodeAsk
 * filled with just the fields set for its kind, and decodes directly until then. A thumbnail ask
 * goes without a work control.
 */
#include "platform/confine/PictureDecodes.h"

#include "platform/confine/DecoderPool.h"

namespace vv {

Bitmap decodeForScreen(const QString &path, const QString &label, const ScreenTarget &target,
                       const WorkControl *control)
{
    if (!decoderPoolStarted())
        return decodeForScreenHere(path, label, target.leastFor, control);
    DecodeAsk ask;
    ask.kind = DecodeKind::Screen;
    ask.panel = target.panel;
    ask.ratio = target.ratio;
    ask.path = path;
    ask.label = label;
    return decodeConfined(ask, control);
}

Bitmap decodeThumbnail(const QString &path, QSize box)
{
    if (!decoderPoolStarted())
        return Bitmap::thumbnailFromFile(path, box);
    DecodeAsk ask;
    ask.kind = DecodeKind::Thumbnail;
    ask.box = box;
    ask.path = path;
    return decodeConfined(ask);
}

} // namespace vv
