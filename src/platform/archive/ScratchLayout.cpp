/*
 * Works out where extracted copies go: copyFolder picks a folder per use, and copyPathOf turns
 * that folder and an entry name into a path.
 */
#include "platform/archive/ScratchLayout.h"

#include "platform/archive/EntryName.h"

namespace vv {

QString ScratchPlace::path() const
{
    return scratchPathOf(base, parts.join(u'/'));
}

ScratchPlace ScratchPlace::below(const QString &part) const
{
    return {base, parts + QStringList{part}};
}

ScratchPlace copyFolder(const QString &base, CopyUse use, int lane)
{
    const ScratchPlace scratch{base, {QString::fromUtf16(kScratchFolderName)}};
    switch (use) {
    case CopyUse::Window:
        return scratch.below(QStringLiteral("view"));
    case CopyUse::Check:
        return scratch.below(QStringLiteral("check"));
    case CopyUse::Strip:
        return scratch.below(QStringLiteral("thumbs"));
    case CopyUse::Ahead:
        break;
    }
    // Only Ahead gets here and uses lane: lane 2 gives the parts temp, ahead, 2.
    return scratch.below(QStringLiteral("ahead")).below(QString::number(lane));
}

QString copyPathOf(const ScratchPlace &folder, const QString &entry)
{
    // StreamArchive::copyEntry refuses unsafe and empty names before it calls this.
    return scratchPathOf(folder.path(), entry);
}

} // namespace vv
