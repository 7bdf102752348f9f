#pragma once

#include <QByteArray>

class QIODevice;
class QImageIOHandler;

namespace vv {

// The decoders of the picture formats Qt does not read by itself (HEIF and AVIF through libheif,
// JPEG XL through libjxl) live in a module of their own, vavevizez-formats, loaded the first
// time a picture needs them: a start that shows a JPEG or a PNG never loads those libraries and
// never runs their start-up code.
struct FormatModuleApi {
    // The format name the device's content names ("heif", "avif" or "jxl"), or empty. Peeks only.
    QByteArray (*formatOf)(QIODevice *device);
    // A handler for the named format, not yet given its device.
    QImageIOHandler *(*create)(const QByteArray &format);
};

// The module, loaded once, on first call, from beside the executable (or, for an installed
// copy, from the folder the install step puts it in); null when it cannot be found or loaded,
// and those formats are then unknown.
[[nodiscard]] const FormatModuleApi *formatModule();

} // namespace vv
