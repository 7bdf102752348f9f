#pragma once

#include "base/Error.h"
#include "platform/archive/ArchiveReader.h"

#include <QString>
#include <memory>

namespace vv {

class WorkControl;
struct ScratchPlace;

// The failure to open a file as a ZIP archive for want of the directory at its end: a file of
// no ZIP kind, or one cut short before its directory (a partial download).
class ZipDirectoryMissing : public Error {
public:
    using Error::Error;
};

// A ZIP archive opened read-only over libzip; the archive is closed on every path when the
// object goes. One reader serves one thread at a time. Every failure throws vv::Error with a
// message that names the archive (and the entry, where one is concerned). Entry names are decoded
// (see EntryName.h) and every rule about separators, extensions and ".." parts works on the decoded
// name.
class ZipArchive : public ArchiveReader {
public:
    // Opens the archive; throws when it is missing, not a regular file, empty, not a ZIP archive
    // (ZipDirectoryMissing when no directory is found), or the stored data of two entries
    // overlap (a bomb that inflates one stream many times).
    // control, when given, stops the reading of the directory (Cancelled) between two entries.
    explicit ZipArchive(const QString &path, WorkControl *control = nullptr);
    // The decoded directory of an opened archive: its path, every entry's name and sizes, and
    // the name index. It never changes once read, so readers on other threads share it.
    struct Directory;
    [[nodiscard]] std::shared_ptr<const Directory> directory() const;
    // Another reader of the archive whose directory was read before (one for each thread that
    // reads at the same time): it opens the file again but decodes nothing again. Throws as the
    // first open does, and when the archive no longer holds that many entries.
    explicit ZipArchive(std::shared_ptr<const Directory> directory);
    ~ZipArchive() override;
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    [[nodiscard]] const QString &path() const override;
    [[nodiscard]] QString kind() const override;
    // Lets control stop a long extraction or check (Cancelled) between two reads.
    void setControl(WorkControl *control) override;
    [[nodiscard]] qsizetype count() const override;
    // Decoded name of entry i, folder parts separated by "/".
    [[nodiscard]] QString name(qsizetype i) const override;
    // Why entry i is refused by its header alone, before anything is inflated or written: a
    // name that leads outside the scratch folder (or, on Windows, that Windows cannot hold), or
    // a declared size beyond what the viewer could ever decode, or a picture of no bytes.
    // Empty when it is not.
    [[nodiscard]] QString refusal(qsizetype i) const override;
    // Index of the first entry whose decoded name equals name with A-Z folded; -1 when none.
    [[nodiscard]] qsizetype find(const QString &name) const override;

    // Extracts the first entry named name (A-Z folded) into folder, recreating its folder parts
    // below folder, and returns the path of the copy (of the folder, for a folder entry). An
    // unsafe name (absolute, drive prefix, ".." part), a link anywhere below folder's base (in
    // the scratch folder itself, the folders below it or the copy's place), a missing entry,
    // encryption, an unsupported method, damaged data, a size beyond what the entry declares,
    // beyond bound (when given) or beyond the free space of folder's volume: throws, and
    // nothing is left outside folder.
    using ArchiveReader::extract;
    QString extract(const QString &name, const ScratchPlace &folder,
                    const CopyBound &bound) override;
    // Checks entry i as extracting and deleting it (by its name) would: creates its folder parts
    // below folder, streams its data through the decompressor with the CRC checked, writes no file
    // data. Throws as extract does, but never for the volume's free space, which it does not use.
    void verify(qsizetype i, const ScratchPlace &folder) override;
    // A reader of its own over the directory this one read.
    [[nodiscard]] std::unique_ptr<ArchiveReader> another() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vv
