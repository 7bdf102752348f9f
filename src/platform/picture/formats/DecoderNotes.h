#pragma once

namespace vv {

// What the program's own picture handlers (HEIF, AVIF, JPEG XL) tell their reader before
// anything is decoded, as the reader's texts (QImageReader::text): the most bytes the decode
// holds at once, every buffer of the library's and the picture itself counted, and, for a file
// of theirs that cannot be shown, why, in the words the user reads.
inline constexpr char kDecodePeakBytesKey[] = "VvDecodePeakBytes";
inline constexpr char kDecodeRefusalKey[] = "VvDecodeRefusal";

} // namespace vv
