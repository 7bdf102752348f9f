#pragma once

namespace vv {

// The quality a reader asks for when a preview will do (QImageReader::setQuality): a decoder of
// our own may then serve a scaled size from the preview a file carries (a HEIF file's own
// thumbnail) instead of decoding the whole picture. The default (-1) and anything above this
// ask for the picture itself. At 50, Qt's JPEG decoder keeps its accurate path.
constexpr int kPreviewQuality = 50;

} // namespace vv
