#pragma once

// The archive file opened for libzip, by the same system calls as the scratch folder's files
// (ScratchFiles_<system>.cpp), so that a FIFO or device never blocks and a folder is refused.

#include "platform/archive/ScratchFiles.h"

#include <QString>

#include <zip.h>

namespace vv {

// The archive file as handed to libzip.
struct ArchiveFile {
    zip_t *zip = nullptr;     // owned by the caller; nullptr when libzip refused the file
    int zipError = ZIP_ER_OK; // libzip's reason when zip is nullptr
    quint64 size = 0;         // bytes in the file
};

// Opens path read-only for libzip. Throws FileFailure when path is missing, a folder, not a
// regular file or empty; a FIFO or device named like an archive never blocks the call.
[[nodiscard]] ArchiveFile openArchiveFile(const QString &path);

} // namespace vv
