#pragma once

#include <QByteArrayView>

namespace vv {

// The bytes needed to tell whether a file may be a camera RAW file.
inline constexpr qsizetype kRawHeadBytes = 12;

// True when a file that begins with head may be a camera RAW file: a TIFF (DNG and most makers'
// kinds are TIFFs), an Olympus, Panasonic or Leica variant of the TIFF header, a Canon CR3 (an
// ISO media file of brand "crx "), a Fujifilm, Sigma, Minolta or Phase One file by its own
// signature. Whether it is one is for LibRaw to say.
[[nodiscard]] inline bool mayBeCameraRaw(QByteArrayView head)
{
    const auto startsWith = [&](QByteArrayView prefix) { return head.startsWith(prefix); };
    if (startsWith(QByteArrayView("II*\0", 4)) || startsWith(QByteArrayView("MM\0*", 4)) ||
        startsWith("IIRO") || startsWith("IIRS") || startsWith("MMOR") ||
        startsWith(QByteArrayView("IIU\0", 4)) || startsWith("FUJIFILM") || startsWith("FOVb") ||
        startsWith(QByteArrayView("\0MRM", 4)) || startsWith("IIII") || startsWith("MMMM"))
        return true;
    return head.size() >= 12 && head.sliced(4, 8) == QByteArrayView("ftypcrx ");
}

// False when file is a TIFF that cannot be a camera RAW file: its first IFD names no camera
// (no Make tag) and no DNG version, which every RAW file that is a TIFF has. Such a picture is
// left to Qt's TIFF reader without the module being loaded. True for every other file, and for
// a TIFF whose first IFD cannot be read, which is LibRaw's to judge.
[[nodiscard]] inline bool tiffMayBeCameraRaw(QByteArrayView file)
{
    constexpr int kMostEntries = 4096;
    const bool little = file.startsWith(QByteArrayView("II*\0", 4));
    if (!little && !file.startsWith(QByteArrayView("MM\0*", 4)))
        return true;
    const auto byte = [&](qint64 at) { return quint32(uchar(file[at])); };
    const auto u16 = [&](qint64 at) {
        return little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1);
    };
    const auto u32 = [&](qint64 at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (file.size() < 8)
        return true;
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd > file.size() - 2)
        return true;
    const qint64 count = u16(ifd);
    if (count > kMostEntries || ifd + 2 + 12 * count > file.size())
        return true;
    for (qint64 i = 0; i < count; ++i) {
        const quint32 tag = u16(ifd + 2 + 12 * i);
        if (tag == 0x10f || tag == 0xc612) // Make, DNGVersion
            return true;
    }
    return false;
}

} // namespace vv
