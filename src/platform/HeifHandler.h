#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace vv {

// Reads HEIF pictures (HEIC, and AVIF through libheif's AV1 decoders): the primary image with
// its rotation and mirroring (irot/imir) applied by libheif, its alpha, its colour profile
// attached (ICC or nclx), 10- and 12-bit samples brought down to 8 bits. Size is known from
// the boxes alone, before anything is decoded, and a picture above the allocation limit is
// refused unread. A scaled size asked with the preview quality (see PreviewQuality.h) is served
// from the file's own thumbnail when that is at least as large and of the same proportions.
class HeifHandler : public QImageIOHandler {
public:
    HeifHandler();
    ~HeifHandler() override;

    bool canRead() const override;
    bool read(QImage *image) override;
    [[nodiscard]] QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    [[nodiscard]] bool supportsOption(ImageOption option) const override;

    // The format name the device's content names ("heif" or "avif"), or empty when it is not
    // a HEIF file libheif can read. Peeks only.
    [[nodiscard]] static QByteArray formatOf(QIODevice *device);

private:
    // Reads the device and parses its boxes once; false when that failed.
    bool parse() const;

    struct Parsed;
    mutable std::unique_ptr<Parsed> parsed;
    mutable bool parseTried = false;
    QSize scaledSize;
    int quality = -1;
};

} // namespace vv
