#pragma once

#include <QString>

namespace vv {

// The longest name or path a message quotes, in characters.
inline constexpr qsizetype kMessageNameLength = 120;

// A path or name as a message quotes it: as it is when it is no longer than length characters;
// otherwise its beginning and its end (the larger part, where the file's own name is) with "…"
// between them, length characters in all. A character is never split: a surrogate pair or a
// base letter with its combining marks stays whole, so the result can be a little shorter.
[[nodiscard]] QString messageName(const QString &text, qsizetype length = kMessageNameLength);

} // namespace vv
