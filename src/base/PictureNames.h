#pragma once

#include <QStringList>
#include <QStringView>

// Which names are pictures: the extensions the decoders read, the test of an archive entry's name.
namespace vv {

// The image extensions, lower case with their dot, in table order: the nine of old, then
// ".heic", ".heif", ".avif", ".avifs" (an animated AVIF, shown by its still picture), ".jxl",
// then the camera RAW files: ".dng", ".cr2", ".cr3", ".nef", ".nrw", ".arw", ".srf", ".sr2",
// ".orf", ".rw2", ".raf", ".pef", ".srw", ".rwl", ".3fr", ".erf", ".kdc", ".mrw", ".x3f", ".iiq".
[[nodiscard]] const QStringList &gazoExtTable();
// True when an entry name's extension equals one of the table's exactly (case-sensitive).
[[nodiscard]] bool isListedEntryName(QStringView entryName);
} // namespace vv
