#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>

namespace vv {

// How far the copy of an entry may grow, judged by the caller from the entry's first bytes
// (kCopyHeadBytes of them, or all of a shorter entry) before any of it is written: the most
// bytes the copy may hold. It throws (an Error that names the entry) to refuse the entry, and
// nothing more of it is read or written. The bound is the caller's: only the caller knows what
// the copy is for.
using CopyBound = std::function<quint64(QByteArrayView head)>;
inline constexpr qsizetype kCopyHeadBytes = 64 * 1024;

} // namespace vv
