#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

#include <memory>

namespace vv {

class HeifHandler;

// Reads AVIF pictures through libavif and dav1d, on as many threads as there are cores: the
// primary picture cropped, turned and mirrored (clap, irot, imir) as its boxes say, its alpha,
// its colour profile attached (ICC or nclx, as the HEIF reader attaches them), 10- and 12-bit
// samples brought down to 8 bits. A scaled size is met as the picture is converted from YUV:
// a strip of rows at a time is converted and folded into the picture asked for, so that beside
// the decoder's frame only that picture is held (and its turned copy). What libavif does not
// read as the boxes describe it (a grid, transforms listed in another order, a size the boxes
// claim past the coded one's, a crop between chroma samples), and a preview asked of a file
// that stores one, is read by the HEIF reader, as are sizes and texts alike (see HeifHandler.h).
class AvifHandler : public QImageIOHandler {
public:
    AvifHandler();
    ~AvifHandler() override;

    bool canRead() const override;
    bool read(QImage *image) override;
    [[nodiscard]] QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    [[nodiscard]] bool supportsOption(ImageOption option) const override;

private:
    // Reads the device and parses the file once, with libavif where it reads the picture as its
    // boxes describe it, else with the HEIF reader; false when neither can.
    bool parse() const;
    // The HEIF reader over the file's bytes, made on first use with the options set so far.
    HeifHandler &heif() const;
    [[nodiscard]] bool previewAsked() const;

    struct Parsed;
    mutable std::unique_ptr<Parsed> parsed;
    mutable bool parseTried = false;
    mutable QByteArray data; // the file, read once
    mutable QBuffer heifDevice;
    mutable std::unique_ptr<HeifHandler> heifReader;
    QSize scaledSize;
    int quality = -1;
};

} // namespace vv
