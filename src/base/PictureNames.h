#pragma once

#include <QStringList>
#include <QStringView>

// Which names are pictures: the extensions the decoders read, the test of an archive entry's name.
namespace vv {

// The image extensions, lower case with their dot, in table order: the nine of old, then
// ".heic", ".heif", ".avif", ".avifs" (an animated AVIF, shown by its still picture), ".jxl".
[[nodiscard]] const QStringList &gazoExtTable();
// True when an entry name's extension equals one of the table's exactly (case-sensitive).
[[nodiscard]] bool isListedEntryName(QStringView entryName);
} // namespace vv
