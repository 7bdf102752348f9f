#pragma once

#include "platform/archive/ArchiveReader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace vv {

class ScratchFile;

// The data of an archive entry on its way into its copy in the scratch folder, or only
// checked when there is no copy: the first kCopyHeadBytes are held until the caller's bound has
// judged them, and the copy stops at that bound, at a limit of the reader's own, and short of
// the room left on the copy's volume.
class EntryCopy {
public:
    // out: the copy, or null when nothing is written. bound: see CopyBound; none judges nothing.
    // limit: the most bytes whatever the bound. room: bytes the volume can still take when the
    // copy starts (nullopt: not known); the copy leaves kKeptFreeBytes of them free.
    EntryCopy(ScratchFile *out, const CopyBound &bound, quint64 limit, std::optional<quint64> room);

    // Takes the next bytes of the data. Returns why the copy must stop (the bound, the limit or
    // the room passed), empty when it goes on; throws what the bound throws.
    [[nodiscard]] QString add(const char *data, std::size_t size);
    // At the end of the data: judges an entry shorter than the head and writes what is held.
    // Returns and throws as add does.
    [[nodiscard]] QString finish();
    // Bytes taken so far.
    [[nodiscard]] quint64 total() const { return taken; }

    // Bytes of the copy's volume that a copy never takes.
    static constexpr quint64 kKeptFreeBytes = 64 * 1024;

private:
    [[nodiscard]] QString judge();
    [[nodiscard]] QString past() const;

    ScratchFile *out;
    const CopyBound &bound;
    quint64 limit;
    std::optional<quint64> room;
    QByteArray head;
    bool judged;
    quint64 taken = 0;
};

} // namespace vv
