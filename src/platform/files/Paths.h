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

// Where the viewer keeps its files. A copy run from its build folder or any folder of its own
// keeps them beside the executable. An installed copy (one beside which the install step put
// its marker), and any copy in a folder its user may not write, keeps the settings file in
// $XDG_CONFIG_HOME/Vavevizez, the scratch folder in $XDG_CACHE_HOME/Vavevizez and the wallpaper
// file in $XDG_DATA_HOME/Vavevizez, created if missing.
struct FilePlaces {
    QString workFolder;      // holds the scratch folder "temp"
    QString settingsFile;    // the executable's name with ".ini" for its extension
    QString wallpaperFolder; // holds the wallpaper file
    bool besideExecutable = true;
};
[[nodiscard]] FilePlaces filePlaces(const QString &executablePath);
// The file the install step puts in place for the executable at executablePath: its share
// folder's "vavevizez/installed", found by the installed layout's path from the executable.
[[nodiscard]] QString installMarker(const QString &executablePath);
// The settings file's name: the executable's name with its extension, if any, replaced by ".ini".
[[nodiscard]] QString settingsFileName(const QString &executablePath);

} // namespace vv
