#include "platform/confine/DecoderPool.h"

#include "platform/confine/PictureDecodes.h"

namespace vv {

// No decoder process on this system yet: the pool never starts and decodes run in the viewer.
QString decoderExecutable()
{
    return {};
}

void startDecoderPool(const QString &, int) {}

bool decoderPoolStarted()
{
    return false;
}

void stopDecoderPool() {}

Bitmap decodeConfined(const DecodeAsk &ask, const WorkControl *control)
{
    switch (ask.kind) {
    case DecodeKind::Screen:
        return decodeForScreenHere(
            ask.path, ask.label, [](QSize full) { return full; }, control);
    case DecodeKind::Thumbnail:
        return Bitmap::thumbnailFromFile(ask.path, ask.box);
    default:
        return Bitmap::fromFile(ask.path);
    }
}

} // namespace vv
