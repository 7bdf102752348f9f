#include "catalogue/KeptArchive.h"

#include "platform/ZipArchive.h"

#include <utility>

namespace vv {

KeptArchive::Stamp KeptArchive::stampOf(const QString &path)
{
    return fileStampOf(path);
}

ZipArchive &KeptArchive::reader(const QString &path)
{
    const Stamp now = stampOf(path);
    if (!archive || archive->path() != path || now.size < 0 || now != stamp) {
        drop();
        auto opened = std::make_shared<ZipArchive>(path);
        keep(std::move(opened), now);
    }
    return *archive;
}

void KeptArchive::keep(std::shared_ptr<ZipArchive> opened, const Stamp &when)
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
