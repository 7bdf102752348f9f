#pragma once

#include <QImageIOPlugin>

namespace vv {

// The picture formats Qt does not read by itself: HEIF (HEIC, AVIF) through libheif, JPEG XL
// through libjxl and camera RAW files through LibRaw. Linked statically and imported where pictures
// are decoded (Bitmap.cpp), so every QImageReader of the program knows them, by content as by name;
// the decoders themselves are in the module FormatModule.h loads, the first time a picture may be
// one of them.
class ImageFormatsPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "ImageFormatsPlugin.json")
public:
    [[nodiscard]] Capabilities capabilities(QIODevice *device,
                                            const QByteArray &format) const override;
    [[nodiscard]] QImageIOHandler *create(QIODevice *device,
                                          const QByteArray &format = QByteArray()) const override;
};

// True when the file is a camera RAW file the module reads. Most of them are TIFFs, which Qt's
// TIFF reader would otherwise take by their content and show by the small picture at their
// front: a reader that decides by content is given the format "raw" for these.
[[nodiscard]] bool isCameraRaw(const QString &path);

// Why a file that begins with head cannot be read, when it may be a picture of the module's
// formats and the module is missing or damaged: what formatModuleProblem() says. Empty when
// the module is loaded or the file is none of its formats.
[[nodiscard]] QString missingDecoderFor(const QByteArray &head);

} // namespace vv
