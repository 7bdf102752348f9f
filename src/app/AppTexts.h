#pragma once

#include <QString>

namespace vv {

// The main window's title, by which users and a second start know the running copy.
inline QString mainWindowTitle()
{
    return QStringLiteral(
        "Vavevizez "
        "※大きな画面や大量の画像、特にZIP圧縮ファイルを開くときはかなり時間がかかります。");
}

inline QString missingFolderPrefix()
{
    return QStringLiteral("フォルダ「");
}
inline QString missingFilePrefix()
{
    return QStringLiteral("ファイル「");
}
// The stored source is gone: prefix, path, then this.
inline QString missingSourceSuffix()
{
    return QStringLiteral("」\r\nが見当たりませんので、Vavevizez.exeを単独で起動します。");
}

// A start with a source found the running copy holding on without answering: prefix, the
// source, then this.
inline QString unansweredPrefix()
{
    return QStringLiteral("起動中のVavevizezが応答しないため、「");
}
inline QString unansweredSuffix()
{
    return QStringLiteral(
        "」を開けません。\r\n起動中のVavevizezを終了してから、もう一度開いてください。");
}

} // namespace vv
