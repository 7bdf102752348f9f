#pragma once

#include "base/CopyBound.h"

#include <QByteArray>
#include <QString>

#include <QByteArrayView>

#include <exception>
#include <functional>
#include <memory>

namespace vv {

class WorkControl;
struct ScratchPlace;

// An opened archive as the catalogue reads it, whatever its format: a list of entries in the
// archive's own order, each extracted on its own into the scratch folder. One reader serves one
// thread at a time; another() gives a reader for another thread that shares what this one read.
// Every failure throws vv::Error with a message that names the archive (and the entry, where one
// is concerned). Names are decoded; every rule about separators, extensions and ".." parts works
// on the decoded name.
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;

    [[nodiscard]] virtual const QString &path() const = 0;
    // The format's name as messages give it ("ZIP", "RAR", "7z", "tar").
    [[nodiscard]] virtual QString kind() const = 0;
    // Lets control stop a long extraction or check (Cancelled) between two reads; readers that
    // pass over entries report each one's path to it.
    virtual void setControl(WorkControl *control) = 0;
    [[nodiscard]] virtual qsizetype count() const = 0;
    // Decoded name of entry i, folder parts separated by "/"; a folder's name ends with "/".
    [[nodiscard]] virtual QString name(qsizetype i) const = 0;
    // Why entry i is refused by its header alone, before anything is inflated or written (a
    // name leading outside the scratch folder, a link, a size beyond any picture, a picture of
    // no bytes, a password); empty when it is not.
    [[nodiscard]] virtual QString refusal(qsizetype i) const = 0;
    // Index of the first entry whose decoded name equals name with A-Z folded; -1 when none.
    [[nodiscard]] virtual qsizetype find(const QString &name) const = 0;
    // Damage met while the list of entries was read, after the last entry listed: the listing
    // ends with it. Null when the whole list was read.
    [[nodiscard]] virtual std::exception_ptr listingDamage() const { return {}; }
    // True when reading entry i costs decoding entries before it (a solid archive read from
    // the start or far from where its reader stands): the caller keeps the window answering.
    [[nodiscard]] virtual bool isFarFrom(qsizetype i) const
    {
        (void)i;
        return false;
    }
    // True when the entries are best read in archive order by one reader (a stream format).
    [[nodiscard]] virtual bool readsInOrder() const { return false; }

    // Extracts the first entry named name (A-Z folded) into folder, recreating its folder parts
    // below folder, and returns the path of the copy (of the folder, for a folder entry).
    // Refused entries, missing entries, damaged data, a size beyond what the entry declares,
    // the picture limit, bound (when given) or the free space of folder's volume: throws, and
    // nothing is left outside folder.
    virtual QString extract(const QString &name, const ScratchPlace &folder,
                            const CopyBound &bound) = 0;
    QString extract(const QString &name, const ScratchPlace &folder)
    {
        return extract(name, folder, {});
    }
    // Checks entry i as extracting and deleting it (by its name) would, writing no file data;
    // the free space of folder's volume is no reason to fail, as nothing is written there.
    virtual void verify(qsizetype i, const ScratchPlace &folder) = 0;
    // A reader of the same archive for another thread, sharing what was read of it.
    [[nodiscard]] virtual std::unique_ptr<ArchiveReader> another() const = 0;
};

// The reason an empty entry named as a picture is refused by its header: no picture is empty.
[[nodiscard]] QString emptyEntryReason();

// The reader that the first bytes of a file call for (at least 262 of them, where the file has
// them): ZIP, or the stream reader (RAR, 7z, tar, and the compressions a tar comes in);
// Unknown when the bytes are of no such kind.
enum class ArchiveBytes { Unknown, Zip, Stream };
[[nodiscard]] ArchiveBytes archiveKindOf(const QByteArray &head);

// Opens the archive at path by what its bytes are (a ZIP archive named ".cbr" is read as ZIP,
// a RAR archive named ".cbz" as RAR); bytes of no known kind go to the reader its extension
// names. Throws as the chosen reader's open does; control, when given, stops the listing
// (Cancelled) between two entries and, for a stream format, between two reads of the file.
[[nodiscard]] std::unique_ptr<ArchiveReader> openArchive(const QString &path,
                                                         WorkControl *control = nullptr);

} // namespace vv
