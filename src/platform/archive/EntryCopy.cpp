/*
 * Passes an entry's bytes on to its copy, keeping a running total that is checked before each
 * write. add gathers the first bytes in head until judge can lower the limit to the bound; later
 * data goes straight through. finish must follow the last add, or an entry shorter than the head
 * would stay unjudged and unwritten.
 */
#include "platform/archive/EntryCopy.h"

#include "platform/archive/ScratchFiles.h"

#include <algorithm>

namespace vv {

EntryCopy::EntryCopy(ScratchFile *copy, const CopyBound &copyBound, quint64 most,
                     std::optional<quint64> free)
    : out(copy), bound(copyBound), limit(most), room(free), judged(!copyBound)
{
    // A copy that is written stops short of the volume's last bytes: a full disk is worse than
    // a refused entry.
    if (out && room)
        room = *room > kKeptFreeBytes ? *room - kKeptFreeBytes : 0;
}

QString EntryCopy::past() const
{
    if (taken > limit)
        return QStringLiteral("展開後の大きさが表示できる上限 (%1 バイト) を超えています")
            .arg(limit);
    if (out && room && taken > *room)
        return QStringLiteral("空き容量が足りません (空き %1 バイト)").arg(*room + kKeptFreeBytes);
    return {};
}

QString EntryCopy::judge()
{
    judged = true;
    // The bound can only lower the reader's limit, never raise it.
    limit = std::min(limit, bound(QByteArrayView(head)));
    if (QString reason = past(); !reason.isEmpty())
        return reason;
    if (out)
        out->write(head.constData(), std::size_t(head.size()));
    head.clear();
    return {};
}

QString EntryCopy::add(const char *data, std::size_t size)
{
    taken += size;
    if (!judged) {
        // With 10 head bytes still wanted, a 25-byte chunk gives 10 to the head and leaves 15 to
        // write after it.
        const std::size_t held = std::min(size, std::size_t(kCopyHeadBytes - head.size()));
        head.append(data, qsizetype(held));
        if (head.size() < kCopyHeadBytes)
            return {};
        if (QString reason = judge(); !reason.isEmpty())
            return reason;
        data += held;
        size -= held;
    }
    if (QString reason = past(); !reason.isEmpty())
        return reason;
    if (out && size > 0)
        out->write(data, size);
    return {};
}

QString EntryCopy::finish()
{
    return judged ? QString() : judge();
}

} // namespace vv
