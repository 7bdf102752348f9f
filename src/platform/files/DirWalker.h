#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace vv {

class WorkControl;

// Whether a file of this name is one the walk gives.
using NameFilter = std::function<bool(QStringView name)>;

// Full paths of the regular files (or links to them) in root and all folders below it whose
// names the filter accepts. Each folder's names are taken in natural order
// (numbers by value, A-Z case-insensitive), files and subfolders interleaved, and a subfolder's
// files stand where the subfolder is met. Links to folders are followed but no folder is walked
// twice, so link loops end, and a link to root or to a folder above it is not followed at all
// (it would walk the whole tree it stands in). Kernel file systems (proc, sysfs...) are entered
// only when root lies on one. Folders below root that cannot be opened are skipped. The walk
// stops once limit paths are found (0: no limit). With a control, each path found is reported
// to it and a cancel stops the walk at once with Cancelled. Throws vv::Error naming root when
// root is empty, missing, not a folder or cannot be opened.
[[nodiscard]] QStringList walkFiles(const QString &root, const NameFilter &accepts,
                                    qsizetype limit = 0, WorkControl *control = nullptr);

} // namespace vv
