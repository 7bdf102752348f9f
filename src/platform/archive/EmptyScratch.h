#pragma once

#include <QString>

namespace vv {

// Deletes everything inside the scratch folder (copies left by a copy of the program that was
// killed mid-extraction, folders that could block a later entry's file of the same name) and
// keeps the folder itself. Links inside are deleted as links, never followed; a scratch folder
// that is itself a link, or no folder, is left alone. Where the system allows, the walk goes
// from folder to open folder, never by path, so a link planted anywhere below, even while it
// runs, leads nowhere outside. Failures are silent: a leftover copy is
// overwritten when its entry is next extracted.
void emptyScratchFolder(const QString &folder);

} // namespace vv
