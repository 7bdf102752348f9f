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

} // namespace vv
