#pragma once

#include <QString>

namespace vv {

// Shown once when a folder tree holds cap or more images.
inline QString capMessage(int cap)
{
    return QStringLiteral("検索ファイル数が") + QString::number(cap) +
           QStringLiteral("以上になりましたので\r\n検索を打ち切りました");
}

} // namespace vv
