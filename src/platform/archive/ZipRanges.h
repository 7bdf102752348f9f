#pragma once

#include <QtGlobal>
#include <optional>

class QIODevice;

namespace vv {

class WorkControl;

// Whether the stored data of two entries of a ZIP archive share bytes: each entry's range runs
// from its local header through the end of its compressed data, as the central directory and
// the local headers give them (ZIP64 fields included). Overlapping entries are the mark of an
// archive built to inflate one stream many times over. An entry whose local header cannot be
// read is left out of the comparison (it cannot be extracted either). nullopt when the directory
// cannot be read; the archive reader then judges the archive on its own.
[[nodiscard]] std::optional<bool> entryRangesOverlap(QIODevice &archive);
// The same, reading the directory through directory (read in order: a buffered device suits
// it) and the local headers, which lie all over the archive, through headers (an unbuffered
// one suits them). Both must read the same archive. control, when given, stops the walk
// (Cancelled) between two entries.
[[nodiscard]] std::optional<bool> entryRangesOverlap(QIODevice &directory, QIODevice &headers,
                                                     const WorkControl *control = nullptr);

} // namespace vv
