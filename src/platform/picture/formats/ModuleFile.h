#pragma once

#include <QString>

namespace vv {

// What became of loading a module file.
struct ModuleLoad {
    enum class State {
        Loaded,     // entry is the named function
        Missing,    // no file at the path
        Damaged,    // the file is not a whole library for this system: detail says how
        Unloadable, // a sound file the system's loader refused (a library it needs is missing,
                    // it cannot be read...): detail says why, in the loader's words if need be
        NoEntry,    // loaded, but without the named function: a module of another version
    };
    State state = State::Missing;
    void *entry = nullptr;
    QString detail;
};

// Loads the shared library at path, for the rest of the run, and finds the function named
// entry in it. The file is checked against its own headers before the system maps it: every
// part the loader maps or reads (the header tables, every segment, every section) must lie
// within the file, so a file cut short (an interrupted copy) is refused instead of making the
// first touch of a page past its end end the program. The check and the load read one open
// file, so a file renamed or replaced in between is never loaded unchecked.
[[nodiscard]] ModuleLoad loadModuleFile(const QString &path, const char *entry);

} // namespace vv
