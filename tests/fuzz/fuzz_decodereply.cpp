// The reply check on any bytes a decoder process may send, with any memory file size: a reply
// it takes never describes more pixels than the memory file holds or the bound allows.
#include "platform/confine/DecodeProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < sizeof(std::int64_t))
        return 0;
    std::int64_t memoryFile = 0;
    std::memcpy(&memoryFile, data, sizeof memoryFile);
    const QByteArrayView reply(data + sizeof memoryFile, qsizetype(size - sizeof memoryFile));
    constexpr qint64 kBound = 1LL << 30;
    const vv::CheckedReply checked = vv::checkReply(reply, memoryFile, kBound);
    if (checked.answer && checked.answer->outcome == vv::DecodeOutcome::Picture) {
        const vv::DecodeAnswer &answer = *checked.answer;
        const qint64 bytes = answer.stride * answer.size.height();
        if (answer.size.isEmpty() || bytes > memoryFile || bytes > kBound ||
            answer.stride < qint64(answer.size.width()) *
                                (QImage::toPixelFormat(answer.format).bitsPerPixel() / 8))
            std::abort();
    }
    (void)vv::parseRequest(reply);
    return 0;
}
