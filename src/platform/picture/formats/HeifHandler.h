#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace vv {

// Reads HEIF pictures (HEIC, and AVIF through libheif's AV1 decoders): the primary image with
// its crop, rotation and mirroring (clap/irot/imir) applied by libheif, its alpha, its colour
// profile attached (ICC or nclx), 10- and 12-bit samples brought down to 8 bits. A file is taken
// by the brands it names; whether it holds a still picture libheif decodes is for its boxes to
// say. Size (after the transforms) and the bytes the decode holds at its peak are known from
// the boxes alone, before anything is decoded (the peak, or why a file cannot be shown, as the
// reader's texts of DecoderNotes.h), and a decode that would pass the allocation limit is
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
    mutable QString refusal; // why a HEIF file cannot be shown, when its boxes say
    QSize scaledSize;
    int quality = -1;
};

} // namespace vv
