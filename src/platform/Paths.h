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

// Where the viewer keeps its files. A portable copy keeps them beside the executable. One
// installed in a folder its user may not write (under /usr/local/bin, say) keeps the settings
// file in $XDG_CONFIG_HOME/Vavevizez, the scratch folder in $XDG_CACHE_HOME/Vavevizez and the
// wallpaper file in $XDG_DATA_HOME/Vavevizez, created if missing.
struct FilePlaces {
    QString workFolder;      // holds the scratch folder "temp"
    QString settingsFile;    // the executable's name with ".ini" for its extension
    QString wallpaperFolder; // holds the wallpaper file
    bool besideExecutable = true;
};
[[nodiscard]] FilePlaces filePlaces(const QString &executablePath);
// The settings file's name: the executable's name with its extension, if any, replaced by ".ini".
[[nodiscard]] QString settingsFileName(const QString &executablePath);

} // namespace vv
