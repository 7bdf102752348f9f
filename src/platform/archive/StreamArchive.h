#pragma once

#include "platform/archive/ArchiveReader.h"

#include <QString>

#include <memory>

namespace vv {

// A RAR (4 and 5), 7z or tar archive (tar also gzip-, bzip2-, xz-, zstd- or lz4-compressed),
// or a ZIP archive without its directory (read from the front), read over libarchive. libarchive
// reads forward only: one pass over the headers lists the entries (name, size, kind, place in the
// stream); an entry is then read by a reader positioned before it, which stays open after it, so
// that stepping on costs one entry and stepping back opens the archive again. Readers of the same
// unchanged file, on any thread, share the listing and hand their positioned readers on to each
// other.
class StreamArchive : public ArchiveReader {
public:
    // Lists the archive (or shares the listing of a reader of the same unchanged file). Throws
    // when it is missing, not a regular file, empty, of no format read here, or its headers
    // are encrypted, or it lies under more than two compressions or one not read here. Damage
    // after the first entry ends the list there (listingDamage()), before an entry whose data
    // the file ends inside. control, when given, stops the listing (Cancelled)
    // between two headers and between two reads of the file.
    explicit StreamArchive(const QString &path, WorkControl *control = nullptr);
    ~StreamArchive() override;
    StreamArchive(const StreamArchive &) = delete;
    StreamArchive &operator=(const StreamArchive &) = delete;

    [[nodiscard]] const QString &path() const override;
    [[nodiscard]] QString kind() const override;
    void setControl(WorkControl *control) override;
    [[nodiscard]] qsizetype count() const override;
    [[nodiscard]] QString name(qsizetype i) const override;
    [[nodiscard]] QString refusal(qsizetype i) const override;
    [[nodiscard]] qsizetype find(const QString &name) const override;
    [[nodiscard]] std::exception_ptr listingDamage() const override;
    [[nodiscard]] bool isFarFrom(qsizetype i) const override;
    [[nodiscard]] bool readsInOrder() const override { return true; }
    using ArchiveReader::extract;
    QString extract(const QString &name, const ScratchPlace &folder,
                    const CopyBound &bound) override;
    void verify(qsizetype i, const ScratchPlace &folder) override;
    [[nodiscard]] std::unique_ptr<ArchiveReader> another() const override;

    struct Shared;

private:
    explicit StreamArchive(std::shared_ptr<Shared> shared);
    struct Cursor;
    // Reads headers on cursor up to entry index's own; a cancel puts cursor back as this
    // object's own reader, standing between two headers.
    void passTo(std::unique_ptr<Cursor> &cursor, qsizetype index);
    // Throws Cancelled when cursor's reader stopped inside the library because the work was
    // cancelled; it cannot read on.
    static void throwIfReadCancelled(const Cursor &cursor);
    QString copyOut(qsizetype index, const QString &requestedName, const ScratchPlace &folder,
                    bool writeData, const CopyBound &bound);
    QString copyEntry(qsizetype index, const QString &requestedName, const ScratchPlace &folder,
                      bool writeData, const CopyBound &bound);

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Cursor> own; // the reader this object used last, positioned after it
    WorkControl *control = nullptr;
};

} // namespace vv
