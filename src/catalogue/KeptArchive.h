#pragma once

#include <QString>

#include <memory>

namespace vv {

class ZipArchive;

// The archive that the list came from, kept open between two pictures (its reader, directory
// and decoded names) while its file keeps the size and modification time it had when it was
// opened, so that a picture costs the reading of its own entry only.
class KeptArchive {
public:
    // Size and modification time of path as they are now; invalid when path is not there.
    struct Stamp {
        qint64 size = -1;
        qint64 modifiedMs = 0; // since the epoch
        bool operator==(const Stamp &) const = default;
    };
    [[nodiscard]] static Stamp stampOf(const QString &path);

    // The reader of path: the kept one while the file is unchanged, otherwise a new one (kept
    // from then on). Throws as opening the archive does.
    ZipArchive &reader(const QString &path);
    // Keeps archive, opened when its file had stamp (taken before the open, so a change during
    // it is noticed by the next use).
    void keep(std::shared_ptr<ZipArchive> archive, const Stamp &stamp);
    void drop();

private:
    std::shared_ptr<ZipArchive> archive;
    Stamp stamp;
};

} // namespace vv
