#pragma once

#include <QIODevice>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace vv {

// Qt's PNG reader takes a chunk's length from the file and allocates that much (up to 2 GiB,
// cleared) before it reads the chunk: a file of a few hundred bytes that claims a vast text
// would make it take gigabytes. What it may read of a file ends where the first chunk that
// claims more bytes than the file holds begins: there it finds the file cut short, as it is,
// and fails in its own words without allocating.

// The length of the file up to the first such chunk: its whole size when every chunk up to
// IEND fits, or when it is no PNG; -1 when it cannot be read.
[[nodiscard]] qint64 pngReadableLength(const QString &path);

// What the reader is given of a PNG file: its bytes up to the first such chunk, without the
// text chunks past the first megabyte of texts (the reader copies each text it reads several
// times over, so a file of a vast text would take many times its size): the file is a PNG
// still, each chunk whole, the texts past that left out.
struct PngReadable {
    qint64 length = -1;                             // as pngReadableLength
    std::vector<std::pair<qint64, qint64>> leftOut; // the chunks left out: [from, to) in order
};
[[nodiscard]] PngReadable pngReadable(const QString &path);

// A device that reads what readable says of the file; the reader opens it.
[[nodiscard]] std::unique_ptr<QIODevice> pngView(const QString &path, PngReadable readable);

} // namespace vv
