#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vv {

// Decodes a stored ZIP entry name: UTF-8 when utf8 is known (flagged, or the raw name equals the
// strictly decoded one); otherwise UTF-8 when the bytes are valid UTF-8; otherwise CP932 (a trail
// byte 0x5C stays inside its character); CP437 if even that fails.
[[nodiscard]] QString decodeEntryName(const QByteArray &raw, bool utf8);

// True for a name that would lead outside the folder it is extracted to: absolute, with a drive
// prefix, or with a ".." part ("/" and "\" both count as separators).
[[nodiscard]] bool isUnsafeEntryName(const QString &name);

// True for a file or folder name that Windows cannot hold: empty, a character below U+0020 or
// one of < > : " | ? * (":" would name an NTFS stream), a trailing dot or space, or a reserved
// device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, superscript digits too) whatever follows its
// first dot.
[[nodiscard]] bool isWindowsForbiddenPart(QStringView part);
// True when a part of the entry name (split as entryNameParts does) is such a name.
[[nodiscard]] bool hasWindowsForbiddenPart(const QString &name);

// The reason given for a name that would lead outside the folder it is extracted to.
[[nodiscard]] QString unsafeNameReason();
// Why an entry of this name is not extracted: it leads outside the folder, or (in the Windows
// build) holds a part Windows cannot; empty when the name can be extracted.
[[nodiscard]] QString entryNameRefusal(const QString &name);

// The folder and file parts of an entry name, split at "/" and "\", empty parts dropped.
[[nodiscard]] QStringList entryNameParts(const QString &name);

// Where the entry name lies below the scratch folder: folder, separator, name with its "/"
// (and "\") parts as folder separators.
[[nodiscard]] QString scratchPathOf(const QString &scratchFolder, const QString &name);

} // namespace vv
