#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <cstddef>
#else
#include <climits>
#endif

namespace vv {

// True when path is longer than the system lets any path be, so it names nothing: more than
// PATH_MAX bytes with its terminating zero here; on Windows more than the 32,767 characters of
// an extended-length path (Qt reaches those past MAX_PATH on its own).
[[nodiscard]] inline bool beyondPathLimit(const QString &path)
{
#ifdef Q_OS_WIN
    constexpr qsizetype kLimit = 32767;
    return path.size() > kLimit;
#else
    // Every UTF-16 unit takes at least one byte, so a long text is known without encoding it.
    if (path.size() >= PATH_MAX)
        return true;
    return QFile::encodeName(path).size() >= PATH_MAX;
#endif
}

} // namespace vv
