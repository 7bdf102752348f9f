#pragma once

#include <QByteArray>
#include <QString>

namespace vv {

// The reason a message of libarchive gives, in Japanese, for the archive readers' errors. The
// common messages are known by how they start; the English text is kept in parentheses only
// where it says more than the Japanese reason (a codec's or a filter's id, say). A message
// not known here is said to be damage, with the English text after it.
[[nodiscard]] QString archiveReasonOf(const QString &libarchiveMessage);

// The reason given for an archive that lies under a compression not read here, named as
// people know it ("lzip", "lzop", "compress (.Z)", ...).
[[nodiscard]] QString unsupportedCompressionReason(const QString &compression);

// The name of the compression not read here that bytes (the first of a file, or of what a
// compression holds) start with, by its mark: lzip, lzop, compress (.Z), grzip or lrzip. Empty
// for any other bytes.
[[nodiscard]] QString unreadCompressionOf(const QByteArray &head);

} // namespace vv
