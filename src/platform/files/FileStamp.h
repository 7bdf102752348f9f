#pragma once

#include <QString>

namespace vv {

// What tells that a file is still the one read before. Size and modification time alone do not:
// copying tools (cp -p, tar, unzip) and a rename over the file keep them for another file. The
// file's identity (volume and file number) and its status-change time, which no tool can set,
// tell such a file apart.
struct FileStamp {
    qint64 size = -1;      // -1: no regular file there (or it cannot be looked at)
    qint64 modifiedMs = 0; // since the epoch
    quint64 volume = 0;
    quint64 fileNumber = 0;
    qint64 changedNs = 0; // status change, since the epoch
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the regular file at path (a link is followed, as opening the file does); a
// default stamp, size -1, when there is none.
[[nodiscard]] FileStamp fileStampOf(const QString &path);

} // namespace vv
