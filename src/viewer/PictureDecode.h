#pragma once

// The decode of any picture the window shows, wherever it comes from: the key that names it as
// it is on disk now, the picture ready to show, and the decode itself (a file, or an archive
// entry through its copy in the scratch folder). The window, the start-up picture and decoding
// ahead all decode through here.

#include "base/WorkControl.h"
#include "platform/archive/ExtractedEntry.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/picture/Bitmap.h"
#include "viewer/FitGeometry.h"

#include <QString>

namespace vv {

class ArchiveReader;

// Which picture, as it is on disk now, decoded for which target: a file (entry empty) or an
// entry of an archive, with the size and modification time of the file or archive, and what
// tells a file replaced by another of that size and time apart (see FileStamp). The target is
// what the picture is decoded to cover: the largest panel the window can have on the displays.
struct PictureKey {
    QString file;
    QString entry;
    qint64 bytes = -1;
    qint64 modified = 0;
    quint64 volume = 0;
    quint64 fileNumber = 0;
    qint64 changed = 0;
    DisplayTarget target;
    bool operator==(const PictureKey &) const = default;

    // The key of the file (or the archive's entry) as it is now; bytes stays -1 when the file
    // cannot be looked at, and such a key never matches a cached picture.
    [[nodiscard]] static PictureKey of(const QString &file, const QString &entry,
                                       const DisplayTarget &target);
};

// A picture ready to show: the decoded bitmap and, for an archive entry, the file name that
// extracting it gave.
struct ShownPicture {
    Bitmap bitmap;
    QString fileName;
    Bitmap fitted; // when decoded ahead: the bitmap already fitted to the panel it was asked for
};

// The bitmap fitted to the target's panel in device pixels, drawn as the layout draws it.
[[nodiscard]] Bitmap fittedToPanel(const Bitmap &bitmap, const DisplayTarget &target);

// Decodes a file for the key's target, or an archive entry through a copy extracted into
// folder, removed again once decoded; throws as showing the picture would. A copy that fails to
// decode is kept (it stays until the entry is next shown successfully) or removed. An entry is
// read through reader when one is given (the window's kept archive), else through a reader of
// its own.
//
// The bitmap covers every panel of the target and no more: a decoder that scales while it
// reads delivers the least scale that does, and a picture decoded whole at more than twice the
// pixels needed is shrunk to them, so a large picture is never held at its full size. control,
// when given, can stop a decode that stops between rows: it then throws Cancelled.
[[nodiscard]] ShownPicture decodePicture(const PictureKey &key, const QString &label,
                                         const ScratchPlace &folder,
                                         FailedCopy failedCopy = FailedCopy::Keep,
                                         ArchiveReader *reader = nullptr,
                                         const WorkControl *control = nullptr);

} // namespace vv
