/*
 * Decodes the picture a key names, at no less than the size its target needs. A plain file is
 * decoded where it lies, an archive entry through an extracted copy, and both end in the same
 * lambda.
 */
#include "viewer/PictureDecode.h"

#include "catalogue/ImageMasks.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/files/FileStamp.h"
#include "platform/picture/PictureCopy.h"

#include <memory>

namespace vv {

Bitmap fittedToPanel(const Bitmap &bitmap, const DisplayTarget &target)
{
    Bitmap fitted;
    // The fit is computed from the full size, so a reduced decode gets the same dimensions as a
    // whole one.
    fitted.drawScaled(bitmap, target.fittedSize(bitmap.fullSize()));
    return fitted;
}

PictureKey PictureKey::of(const QString &file, const QString &entry, const DisplayTarget &target)
{
    const FileStamp stamp = fileStampOf(file);
    PictureKey key;
    key.file = file;
    key.entry = entry;
    key.bytes = stamp.size;
    key.modified = stamp.modifiedMs;
    key.volume = stamp.volume;
    key.fileNumber = stamp.fileNumber;
    key.changed = stamp.changedNs;
    key.target = target;
    return key;
}

ShownPicture decodePicture(const PictureKey &key, const QString &label, const ScratchPlace &folder,
                           FailedCopy failedCopy, ArchiveReader *reader, const WorkControl *control)
{
    const auto least = [target = key.target](QSize full) { return target.leastDecoded(full); };
    const auto decode = [&](const QString &file) {
        ShownPicture picture;
        picture.bitmap =
            decodeForScreen(file, label, {key.target.panel, key.target.ratio, least}, control);
        return picture;
    };
    // Folder, failedCopy and reader play no part for a plain file, so the start-up decode can pass
    // an empty folder.
    if (key.entry.isEmpty())
        return decode(key.file);
    ShownPicture out;
    std::unique_ptr<ArchiveReader> own;
    if (!reader)
        own = openArchive(key.file);
    // Refers into own when no reader was given, so own must outlive the extraction below.
    ArchiveReader &zip = reader ? *reader : *own;
    useExtractedEntry(zip, key.entry, folder, pictureCopyBound(label), failedCopy,
                      [&](const QString &copy) {
                          out = decode(copy);
                          // Set after the decode, whose assignment replaces the whole of out,
                          // fileName included.
                          out.fileName = afterLastSeparatorOrColon(copy);
                      });
    return out;
}

} // namespace vv
