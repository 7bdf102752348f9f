#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace vv {

// The image extensions, lower case with their dot, in table order: the nine of old, then
// ".heic", ".heif", ".avif", ".avifs" (an animated AVIF, shown by its still picture), ".jxl",
// then the camera RAW files: ".dng", ".cr2", ".cr3", ".nef", ".nrw", ".arw", ".srf", ".sr2",
// ".orf", ".rw2", ".raf", ".pef", ".srw", ".rwl", ".3fr", ".erf", ".kdc", ".mrw", ".x3f", ".iiq".
[[nodiscard]] const QStringList &gazoExtTable();
// "*.jpg;*.jpeg;...": one "*"-mask per extension, in table order, separated by ";".
[[nodiscard]] QString buildGazoMask();
// The masks of a ";"-separated mask string, in order; empty parts dropped.
[[nodiscard]] QStringList splitMasks(const QString &maskString);

// Wildcard matching of a whole name: "*" is any run of characters, the letters A-Z match their
// lower-case forms, every other character must be equal.
[[nodiscard]] bool wildcardMatch(QStringView mask, QStringView name);
// True when name matches at least one of masks.
[[nodiscard]] bool matchesAnyMask(const QStringList &masks, QStringView name);

// The letters A-Z turned into lower case; every other character kept.
[[nodiscard]] QString lowerAZ(QStringView text);
// Equality of whole strings with A-Z equal to their lower-case forms, all else exact.
[[nodiscard]] bool equalsFoldAZ(QStringView a, QStringView b);

// Index of the last path separator of a file-system path ("/" here; "\" too on Windows), or -1.
[[nodiscard]] qsizetype lastSeparator(QStringView path);
// The last segment of a path (after its last separator).
[[nodiscard]] QString lastSegment(QStringView path);
// The path without its last segment and without a trailing separator, except for a root.
[[nodiscard]] QString folderPart(QStringView path);
// The extension of a path's last segment: from its last ".", dot included; empty when none.
[[nodiscard]] QString extensionOf(QStringView path);
// True when the extension, with A-Z lower-cased, is ".zip" or ".cbz".
[[nodiscard]] bool isZipPath(QStringView path);
// True when the path names an archive to list: a ZIP archive, or with A-Z lower-cased one of
// ".rar", ".cbr", ".7z", ".cb7", ".tar", ".cbt", or a compressed tar: a name ending in ".tar.gz",
// ".tgz", ".tar.bz2", ".tbz2", ".tbz", ".tar.xz", ".txz", ".tar.lzma", ".tar.zst", ".tzst",
// ".tar.lz4", ".tar.lz", ".tar.lzo", ".tar.Z" or ".tar.lrz" after at least one more character.
[[nodiscard]] bool isArchivePath(QStringView path);
// True when the last segment holds a "." (the path is taken for a file, not a folder).
[[nodiscard]] bool looksLikeFile(QStringView path);
// Whether the start-up argument names a file: a "." in its last segment, unless it ends with a
// separator, which always means a folder (as shell completion writes one). Empty: a folder.
[[nodiscard]] bool argumentNamesFile(QStringView argument);

// The extension of an archive entry name: from its last "." after the last "/" or "\",
// dot included; empty when none.
[[nodiscard]] QString entryExtension(QStringView entryName);
// True when an entry name's extension equals one of the table's exactly (case-sensitive).
[[nodiscard]] bool isListedEntryName(QStringView entryName);
// The last part of a path after its last "\", "/" or ":".
[[nodiscard]] QString afterLastSeparatorOrColon(QStringView path);

} // namespace vv
