#pragma once

#include <QString>

namespace vv {

// The folder of the running executable, without a trailing separator.
[[nodiscard]] QString executableFolder();
// path made absolute against the current directory, with native separators; "." and ".."
// parts are resolved, links are not.
[[nodiscard]] QString absolutePath(const QString &path);
// Joins a folder and a name with one separator ("/" here), never doubling one at the end of
// folder.
[[nodiscard]] QString joinPath(const QString &folder, const QString &name);

} // namespace vv
