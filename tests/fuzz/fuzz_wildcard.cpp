// Wildcard matching of file names: the input is a mask and a name separated by a zero byte.
#include "catalogue/ImageMasks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype zero = bytes.indexOf('\0');
    const QString mask = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    const QString name = QString::fromUtf8(zero < 0 ? QByteArray() : bytes.mid(zero + 1));
    const bool matched = vv::wildcardMatch(mask, name);
    // A-Z fold on both sides; every name matches "*" and itself.
    if (matched != vv::wildcardMatch(mask, vv::lowerAZ(name)))
        std::abort();
    if (!vv::wildcardMatch(u"*", name) || !vv::wildcardMatch(name, name))
        std::abort();
    (void)vv::matchesAnyMask(vv::splitMasks(mask), name);
    return 0;
}
