#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class QImageIOHandler;

namespace vv {

// The decoders of the picture formats Qt does not read by itself (HEIF and AVIF through libheif,
// JPEG XL through libjxl) live in a module of their own, vavevizez-formats, loaded the first
// time a picture needs them: a start that shows a JPEG or a PNG never loads those libraries and
// never runs their start-up code.
struct FormatModuleApi {
    // The format name the device's content names ("heif", "avif", "jxl" or "raw", a camera RAW
    // file), or empty. Peeks only.
    QByteArray (*formatOf)(QIODevice *device);
    // A handler for the named format, not yet given its device.
    QImageIOHandler *(*create)(const QByteArray &format);
};

// The function the module exports, returning its FormatModuleApi. The name changes whenever
// that structure does, so a module left from another version is refused, never called.
inline constexpr char kFormatModuleEntry[] = "vavevizezFormatModule1";

// The module, loaded once, on first call, from beside the executable (or, for an installed
// copy, from the folder the install step puts it in); null when it cannot be found or loaded,
// and those formats are then unknown.
[[nodiscard]] const FormatModuleApi *formatModule();

// Why formatModule() is null, in words for a message that a picture cannot be read: the file
// refused and why (damaged, cut short, of another version, a library it needs is missing), or
// every place the module was looked for. Empty when the module is loaded.
[[nodiscard]] QString formatModuleProblem();

struct FormatModuleLoad {
    const FormatModuleApi *api = nullptr;
    QString problem; // as formatModuleProblem() says it, when api is null
};

// Loads the module from the first of folders that holds a copy the system loads; a copy that
// is missing, damaged or cut short is passed over and never mapped. formatModule() looks in
// its two folders through this, once.
[[nodiscard]] FormatModuleLoad loadFormatModule(const QStringList &folders);

} // namespace vv
