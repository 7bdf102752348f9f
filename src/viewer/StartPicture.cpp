#include "viewer/StartPicture.h"

#include <QImageReader>

#include <utility>

namespace vv {

StartPicture::StartPicture(QString pathIn, DisplayTarget screen)
    : path(std::move(pathIn)), key(PictureKey::of(path, QString(), screen))
{
    if (key.bytes < 0)
        return;
    // Choosing the decoder looks through the image plugins once; after that, readers of the
    // format only take it from what was found. Done here, that search never runs beside the
    // application object being made on this thread.
    (void)QImageReader(path).format();
    decoded = std::async(std::launch::async, [this] { return decode(); });
}

StartPicture::~StartPicture()
{
    release();
    if (decoded.valid())
        decoded.wait();
}

StartPicture::Decoded StartPicture::decode()
{
    Decoded out;
    try {
        out.bitmap = decodePicture(key, key.file, {}).bitmap;
    } catch (...) {
        return out;
    }
    // The fit waits for the panel while the window is still on its way; the window's own fit is
    // the fallback when it takes the picture without having said where.
    std::optional<DisplayTarget> target;
    {
        std::unique_lock lock(mutex);
        aimed.wait(lock, [this] { return panel || released; });
        target = panel;
    }
    if (target) {
        try {
            out.fitted = fittedToPanel(*out.bitmap, *target);
            out.fittedFor = *target;
        } catch (...) {
            out.fitted = Bitmap();
        }
    }
    return out;
}

void StartPicture::aim(const DisplayTarget &target)
{
    {
        const std::lock_guard lock(mutex);
        if (panel || released)
            return;
        panel = target;
    }
    aimed.notify_all();
}

void StartPicture::release()
{
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    aimed.notify_all();
}

std::optional<ShownPicture> StartPicture::take(const QString &file, const DisplayTarget &target)
{
    if (taken || !decoded.valid() || file != path)
        return std::nullopt;
    taken = true;
    release();
    Decoded picture = decoded.get();
    if (!picture.bitmap)
        return std::nullopt;
    // The file as it is now, and no coarser than a decode for this panel would be.
    const PictureKey now = PictureKey::of(file, QString(), key.target);
    const QSize least = target.leastDecoded(picture.bitmap->fullSize());
    if (!(now == key) || picture.bitmap->width() < least.width() ||
        picture.bitmap->height() < least.height())
        return std::nullopt;
    ShownPicture shown{std::move(*picture.bitmap), QString(), Bitmap()};
    if (picture.fittedFor == target) {
        shown.fitted = std::move(picture.fitted);
        keepOnlyFitted(shown);
    }
    return shown;
}

} // namespace vv
