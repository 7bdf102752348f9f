#pragma once

#include "base/MessageName.h"

#include <QString>
#include <QStringList>

namespace vv {

// Shown once when a folder tree holds cap or more images.
inline QString capMessage(int cap)
{
    return QStringLiteral("検索ファイル数が") + QString::number(cap) +
           QStringLiteral("以上になりましたので\r\n検索を打ち切りました");
}

// Shown once after an archive's listing that left entries out: "name (reason)" each, the first
// twenty of them.
// kind is the archive's format as messages name it ("ZIP", "RAR", "7z", "tar").
inline QString leftOutMessage(const QString &kind, const QString &archive,
                              const QStringList &entries)
{
    constexpr qsizetype kShown = 20;
    QString text = QStringLiteral("%1ファイル「%2」の次のエントリは表示できないため、一覧から外し"
                                  "ました:")
                       .arg(kind, messageName(archive));
    for (qsizetype i = 0; i < entries.size() && i < kShown; ++i)
        text += QStringLiteral("\r\n") + entries[i];
    if (entries.size() > kShown)
        text += QStringLiteral("\r\nほか %1 件").arg(entries.size() - kShown);
    return text;
}

} // namespace vv
