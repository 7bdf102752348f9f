#pragma once

#include <QString>

namespace vv {

// True for a regular file or a link to one: never for a folder, FIFO, socket or device.
[[nodiscard]] bool isRegularFile(const QString &path);

// True for a path that reached the program garbled: a name whose bytes were not UTF-8 comes
// with U+FFFD in it (from the command line, a dialog, a drop or the walk) and names nothing
// that can be found under it.
[[nodiscard]] bool isGarbledPath(const QString &path);

} // namespace vv
