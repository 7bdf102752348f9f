#pragma once

// JPEG fixtures written byte by byte.
#include <QByteArray>

namespace vvtest {

// The JPEG with an Exif APP1 segment holding only the orientation tag, put after JFIF's APP0.
inline QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    const auto bigEndian = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const QByteArray tiff = QByteArray("MM", 2) + bigEndian(42, 2) + bigEndian(8, 4) +
                            bigEndian(1, 2) + bigEndian(0x0112, 2) + bigEndian(3, 2) +
                            bigEndian(1, 4) + bigEndian(orientation, 2) + bigEndian(0, 2) +
                            bigEndian(0, 4);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment =
        QByteArray("\xFF\xE1", 2) + bigEndian(quint32(payload.size() + 2), 2) + payload;
    qsizetype at = 2;
    if (jpeg.mid(2, 2) == QByteArray("\xFF\xE0", 2))
        at = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    return jpeg.left(at) + segment + jpeg.mid(at);
}

} // namespace vvtest
