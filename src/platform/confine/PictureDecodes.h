#pragma once

#include "platform/picture/Bitmap.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

namespace vv {

class WorkControl;

// Every decode of a picture file the viewer makes, on Linux in a confined decoder process once
// the pool is started (see DecoderPool.h), elsewhere and before that in this process. A fault
// of the decoder (a crash, a call its walls forbid, its memory bound, more than
// kDecodeTimeBound) gives the error an unreadable picture gives, naming it.

// The screen's decode: what Bitmap::fromFileForDisplay gives for leastFor, and a picture that
// came whole at more than twice the pixels leastFor needs shrunk to them, so a large picture
// is never held at its full size. leastFor must be DisplayTarget{panel, ratio}.leastDecoded:
// the decoder process recomputes it from those two.
struct ScreenTarget {
    QSizeF panel;
    qreal ratio = 1.0;
    std::function<QSize(QSize)> leastFor;
};
[[nodiscard]] Bitmap decodeForScreen(const QString &path, const QString &label,
                                     const ScreenTarget &target,
                                     const WorkControl *control = nullptr);
// Bitmap::thumbnailFromFile.
[[nodiscard]] Bitmap decodeThumbnail(const QString &path, QSize box);

// The same decodes, in this process.
[[nodiscard]] Bitmap decodeForScreenHere(const QString &path, const QString &label,
                                         const std::function<QSize(QSize)> &leastFor,
                                         const WorkControl *control = nullptr);

// How the messages of a picture's decode name it: label, or "画像ファイル「path」".
[[nodiscard]] QString pictureLabel(const QString &path, const QString &label);
// The message of a decode that failed for reason.
[[nodiscard]] QString pictureDecodeError(const QString &label, const QString &reason);

} // namespace vv
