#pragma once

// The scratch folder on the file system: its folders, the copies written below it and their
// removal, never following a link. One implementation per system family.

#include "base/Error.h"
#include "platform/archive/ScratchLayout.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>

namespace vv {

// A refusal by the file system. Its message is the reason alone; the caller adds the archive
// and entry it concerns, which only the caller knows.
class FileFailure : public Error {
public:
    using Error::Error;
};

// A folder of the scratch tree: place, then parts below it. The place's base is opened as it is
// (and created when missing); from there every part of the place and of parts is reached one by
// one without following a link: missing parts are created, a link (or junction) or a
// non-folder on the way is refused with FileFailure naming it.
class ScratchFolder {
public:
    ScratchFolder(const ScratchPlace &place, const QStringList &parts);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Bytes this user may still write on the folder's volume; nullopt when the system cannot
    // tell, in which case no limit is known.
    [[nodiscard]] std::optional<quint64> freeSpace() const;

private:
    friend class ScratchFile;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A new file named name in a ScratchFolder, which must outlive it. An existing regular file of
// that name is deleted and created anew; a link or anything else there is refused. Unless
// close() succeeds, the partial file is removed when the object goes. Failures throw
// FileFailure.
class ScratchFile {
public:
    ScratchFile(const ScratchFolder &folder, const QString &name);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    void write(const char *data, std::size_t size);
    // Closes the file and keeps it.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Removes the copy of entry below folder (see copyPathOf), reaching it as ScratchFolder does
// but creating nothing: a link or a missing folder on the way, or anything but a regular file
// at the end, leaves everything as it is. True when a file was removed.
bool removeScratchCopy(const ScratchPlace &folder, const QString &entry);

} // namespace vv
