#pragma once

// Small checks shared by the unit tests.
#include "base/Error.h"

#include <QByteArray>
#include <QString>

namespace vvtest {

// The message of the vv::Error that work throws; a null string when it throws none.
template <typename Work> QString errorOf(Work &&work)
{
    try {
        work();
    } catch (const vv::Error &error) {
        return error.message().isNull() ? QStringLiteral("") : error.message();
    }
    return {};
}

// The CRC-32 of ZIP and PNG, for fixtures written byte by byte.
inline quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace vvtest
