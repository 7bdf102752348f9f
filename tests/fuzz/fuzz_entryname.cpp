// Entry-name decoding and the rules that work on decoded names, on any bytes an archive may
// store. The first byte chooses whether the name counts as flagged UTF-8.
#include "platform/archive/EntryName.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray raw(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString name = vv::decodeEntryName(raw, (data[0] & 1) != 0);
    const QStringList parts = vv::entryNameParts(name);
    for (const QString &part : parts) {
        if (part.isEmpty() || part.contains(u'/') || part.contains(u'\\'))
            std::abort();
    }
    (void)vv::hasWindowsForbiddenPart(name);
    // A name that is not refused stays below the folder it is extracted to.
    if (!vv::isUnsafeEntryName(name) && !parts.isEmpty()) {
        const QString scratch = QStringLiteral("/scratch");
        const QString path = vv::scratchPathOf(scratch, name);
        if (!path.startsWith(scratch + u'/') || path.contains(QStringLiteral("/../")))
            std::abort();
    }
    return 0;
}
