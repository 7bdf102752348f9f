#pragma once

#include "base/CopyBound.h"
#include "platform/archive/ScratchLayout.h"

#include <QString>

#include <functional>

namespace vv {

class ArchiveReader;

// What becomes of a copy whose use failed (threw): kept, until the entry is next used with
// success, or removed at once.
enum class FailedCopy { Keep, Remove };

// The one way an archive entry is used as a file: extracted by reader into its copy below
// folder (bound judging its first bytes, see CopyBound), the copy's path handed to use (a
// decode), and the copy removed again once use returns, or when it throws as failed says.
// Entries whose names differ only in A-Z case have one copy, so while one thread uses a copy no
// other extracts over it or removes it: it waits for the first to finish. Throws what the
// extraction or use throws.
void useExtractedEntry(ArchiveReader &reader, const QString &entry, const ScratchPlace &folder,
                       const CopyBound &bound, FailedCopy failed,
                       const std::function<void(const QString &copy)> &use);

} // namespace vv
