#include "viewer/StartPicture.h"

#include <utility>

namespace vv {

StartPicture::StartPicture(QString pathIn, DisplayTarget screen)
    : path(std::move(pathIn)), key(PictureKey::of(path, QString(), screen))
{
    if (key.bytes < 0)
        return;
    decoded = std::async(std::launch::async, [key = key]() -> std::optional<Bitmap> {
        try {
            return decodePicture(key, key.file, QString()).bitmap;
        } catch (...) {
            return std::nullopt;
        }
    });
}

StartPicture::~StartPicture()
{
    if (decoded.valid())
        decoded.wait();
}

std::optional<Bitmap> StartPicture::take(const QString &file, const DisplayTarget &target)
{
    if (taken || !decoded.valid() || file != path)
        return std::nullopt;
    taken = true;
    std::optional<Bitmap> picture = decoded.get();
    if (!picture)
        return std::nullopt;
    // The file as it is now, and no coarser than a decode for this panel would be.
    const PictureKey now = PictureKey::of(file, QString(), key.target);
    const QSize least = target.leastDecoded(picture->fullSize());
    if (!(now == key) || picture->width() < least.width() || picture->height() < least.height())
        return std::nullopt;
    return picture;
}

} // namespace vv
