#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

namespace vv {

// Qt's PNG reader takes a chunk's length from the file and allocates that much (up to 2 GiB,
// cleared) before it reads the chunk: a file of a few hundred bytes that claims a vast text
// would make it take gigabytes. What it may read of a file ends where the first chunk that
// claims more bytes than the file holds begins: there it finds the file cut short, as it is,
// and fails in its own words without allocating.

// The length of the file up to the first such chunk: its whole size when every chunk up to
// IEND fits, or when it is no PNG; -1 when it cannot be read.
[[nodiscard]] qint64 pngReadableLength(const QString &path);

// A device that reads the first length bytes of the file and ends there; the reader opens it.
[[nodiscard]] std::unique_ptr<QIODevice> filePrefix(const QString &path, qint64 length);

} // namespace vv
