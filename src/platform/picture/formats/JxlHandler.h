#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

#include <jxl/codestream_header.h>

namespace vv {

// Reads JPEG XL pictures with libjxl: the first frame, its orientation applied by the decoder,
// alpha, the colour profile of the decoded pixels attached, samples of any depth delivered as
// 8 bits. Size, and the bytes the decode holds at its peak (as the reader's text of
// DecoderNotes.h), are known from the header alone, before anything is decoded, and a decode
// that would pass the allocation limit is refused unread.
class JxlHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage *image) override;
    [[nodiscard]] QVariant option(ImageOption option) const override;
    [[nodiscard]] bool supportsOption(ImageOption option) const override;

    // True when the device's content begins as a JPEG XL codestream or container. Peeks only.
    [[nodiscard]] static bool canRead(QIODevice *device);

private:
    // Reads the device and its basic information once; false when that failed.
    bool readHeader() const;

    mutable QByteArray data;
    mutable JxlBasicInfo info{};
    mutable bool headerTried = false;
    mutable bool headerRead = false;
};

} // namespace vv
