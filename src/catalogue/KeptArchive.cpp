/*
 * Holds one open archive reader beside its file's stamp and hands it out again until the path or
 * the stamp differs.
 */
#include "catalogue/KeptArchive.h"

#include "platform/archive/ArchiveReader.h"

#include <utility>

namespace vv {

KeptArchive::Stamp KeptArchive::stampOf(const QString &path)
{
    return fileStampOf(path);
}

ArchiveReader &KeptArchive::reader(const QString &path)
{
    const Stamp now = stampOf(path);
    // A negative size never counts as unchanged, so such a path is opened afresh on each call.
    if (!archive || archive->path() != path || now.size < 0 || now != stamp) {
        // Dropped before the open: if that throws, nothing stale stays kept.
        drop();
        std::shared_ptr<ArchiveReader> opened = openArchive(path);
        keep(std::move(opened), now);
    }
    return *archive;
}

std::shared_ptr<ArchiveReader> KeptArchive::sharedReader(const QString &path)
{
    reader(path);
    return archive;
}

void KeptArchive::keep(std::shared_ptr<ArchiveReader> opened, const Stamp &when)
{
    archive = std::move(opened);
    stamp = when;
}

void KeptArchive::drop()
{
    archive.reset();
    stamp = {};
}

} // namespace vv
