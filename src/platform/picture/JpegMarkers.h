#pragma once

#include <QByteArrayView>

namespace vv {

// What a walk over a JPEG file's markers finds, without decoding anything.
struct JpegMarkers {
    bool started = false;  // the file begins with the start-of-image marker
    bool complete = false; // the end-of-image marker was reached before the bytes ran out
    int scans = 0;         // start-of-scan markers met on the way
};

// The most scans a picture may have. A progressive JPEG of a normal encoder has about ten; a
// valid file can hold thousands, and each one costs the decoder a pass over the whole picture,
// so a file beyond this takes many seconds to decode for nothing a user would want.
inline constexpr int kMostJpegScans = 500;

// Walks the markers from the start-of-image marker to the end-of-image marker: each segment is
// skipped by its length, and the coded data after each start of scan up to the next marker (a
// stuffed zero byte or a restart marker is part of the data). Stray bytes where a marker should
// be are skipped, as decoders do. Stops at the end-of-image marker (anything after it is not
// the picture), at the end of the bytes, or once more than kMostJpegScans scans are counted.
[[nodiscard]] JpegMarkers walkJpegMarkers(QByteArrayView bytes);

} // namespace vv
