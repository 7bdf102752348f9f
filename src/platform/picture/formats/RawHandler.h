#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

#include <memory>

namespace vv {

// Reads camera RAW files (DNG and the makers' own kinds LibRaw knows) by the preview the
// camera embeds: of the previews the file holds, the smallest that covers the size asked
// (ScaledSize, as shown), else the largest when it is at least half that size; a JPEG decoded
// scaled by Qt's JPEG reader, a bitmap taken as it is, both turned by the camera's orientation
// and fitted into the size asked, never enlarged. A file whose previews are all too small or
// unusable is decoded by LibRaw from its sensor data at half size. Size is the camera's picture
// size as shown, so a preview stands for the whole picture; the most bytes the decode holds
// (the reader's text of DecoderNotes.h) are known once the file is opened, and a decode that
// would pass the allocation limit is refused unread.
class RawHandler : public QImageIOHandler {
public:
    RawHandler();
    ~RawHandler() override;

    bool canRead() const override;
    bool read(QImage *image) override;
    [[nodiscard]] QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    [[nodiscard]] bool supportsOption(ImageOption option) const override;

    // True when the device holds a camera RAW file LibRaw opens: a TIFF that is not one (a plain
    // picture) is not. Peeks only.
    [[nodiscard]] static bool canRead(QIODevice *device);

private:
    // Opens the file with LibRaw once; false when that failed.
    bool parse() const;

    struct Parsed;
    mutable std::unique_ptr<Parsed> parsed;
    mutable bool parseTried = false;
    QSize scaledSize;
};

} // namespace vv
