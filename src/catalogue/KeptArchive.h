#pragma once

// The window's open archive, kept between its pictures. It touches no widget, but it is the
// archive source's own state (which archive the list shows, shared with decoding ahead), so it
// lives in the catalogue beside that source rather than in the archive room.

#include "platform/files/FileStamp.h"

#include <QString>

#include <memory>

namespace vv {

class ArchiveReader;

// The archive that the list came from, kept open between two pictures (its reader, directory
// and decoded names) while its file is the one it was when it was opened (same stamp: size,
// times and identity), so that a picture costs the reading of its own entry only.
class KeptArchive {
public:
    // The stamp of path as it is now; invalid (size -1) when path is no file.
    using Stamp = FileStamp;
    [[nodiscard]] static Stamp stampOf(const QString &path);

    // The reader of path: the kept one while the file is unchanged, otherwise a new one (kept
    // from then on). Throws as opening the archive does.
    ArchiveReader &reader(const QString &path);
    // The same, shared: it stays open for the caller also when the kept one is dropped.
    std::shared_ptr<ArchiveReader> sharedReader(const QString &path);
    // Keeps archive, opened when its file had stamp (taken before the open, so a change during
    // it is noticed by the next use).
    void keep(std::shared_ptr<ArchiveReader> archive, const Stamp &stamp);
    void drop();

private:
    std::shared_ptr<ArchiveReader> archive;
    Stamp stamp;
};

} // namespace vv
