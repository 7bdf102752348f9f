#pragma once

#include <QString>
#include <QStringList>

namespace vv {

class WorkControl;

// Full paths of every file in folder and all its subfolders whose name matches one of the
// ";"-separated masks, in walk order. The walk may stop once limit paths are found (0: never).
// A control sees each path found and can stop the walk (Cancelled). Throws vv::Error naming
// the folder when it is empty, missing or not a folder.
[[nodiscard]] QStringList MyGetFiles(const QString &folder, const QString &mask,
                                     qsizetype limit = 0, WorkControl *control = nullptr);

} // namespace vv
